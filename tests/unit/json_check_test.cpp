// The one-pass JSON check that payloads pass, against nlohmann's full parser.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "webshell/common/json_check.hpp"

namespace webshell {
namespace {

TEST(JsonCheck, AgreesWithAFullParser) {
    const std::string texts[] = {
        "null", "true", "false", "0", "-0", "1.5", "-1.5e10", "1E+2", "1e-2", "\"\"", "\"a\"", "[]",
        "{}", " [ 1 , 2 ] ", "{\"a\":{\"b\":[1,{\"c\":null}]}}", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"",
        "\"\\u00e9\\uD83D\\uDE00\"", "\"é€😀\"", "\t\r\n1\n",
        // Not JSON.
        "", " ", "nul", "truee", "01", "-", "1.", ".5", "1e", "+1", "0x10", "NaN", "Infinity",
        "'a'", "\"a", "\"\\x\"", "\"\\u12\"", "\"\\u12G4\"", "[1,]", "[,1]", "[1 2]", "{\"a\"}",
        "{\"a\":}", "{\"a\":1,}", "{,}", "{1:2}", "{\"a\" 1}", "[", "]", "[[]", "[]]", "{}}", "1 2",
        "[] []", "\"a\nb\"", std::string("\"a\0b\"", 5), "\"\x01\"", "\"\xff\"", "\"\xc0\xaf\"",
        "\"\xe0\x80\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xc3\"", "\"\xe2\x82\""};
    for (const auto& text : texts) {
        EXPECT_EQ(valid_json(text), nlohmann::json::accept(text)) << text;
    }
    // Unlike that parser, no byte-order mark: JSON.stringify never writes one.
    EXPECT_FALSE(valid_json("\xef\xbb\xbf{}"));
}

TEST(JsonCheck, DeepAndHugeValues) {
    // Deep nesting needs no stack of its own.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_TRUE(valid_json(deep));
    EXPECT_FALSE(valid_json(deep + "]"));
    // A file's base64 text, as the page channel carries it.
    const std::string huge = "{\"name\":\"a.csv\",\"b64\":\"" + std::string(32 << 20, 'Q') + "\"}";
    EXPECT_TRUE(valid_json(huge));
    // Lone surrogate escapes, as JSON.stringify writes them, are text like any other.
    EXPECT_TRUE(valid_json("\"\\ud800\""));
}

}  // namespace
}  // namespace webshell
