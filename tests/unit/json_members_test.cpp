// Reading an object's members in place, as the save listener does with tens of MB of base64.
#include "webshell/common/json_members.hpp"

#include <gtest/gtest.h>

namespace webshell {
namespace {

std::optional<std::string> member_text(std::string_view json, std::string_view name) {
    auto members = object_members(json);
    if (!members) return std::nullopt;
    auto s = string_member(*members, name);
    if (!s) return std::nullopt;
    return s->text();
}

TEST(JsonMembers, StringMembersAsJsonParseWouldSeeThem) {
    const struct {
        const char* json;
        const char* name;
        const char* text;  // nullptr: no such string member
    } cases[] = {
        {R"({"b64":"QUJD"})", "b64", "QUJD"},
        {" \n{ \"b64\" :\t\"QUJD\" }\r\n", "b64", "QUJD"},
        {R"({"b64":"QUJD","b64":"RA=="})", "b64", "RA=="},  // the last one wins
        {R"({"b64":"QUJD","b64":7})", "b64", nullptr},      // also when it is no string
        {R"({"b\u0036\u0034":"QUJD"})", "b64", "QUJD"},     // an escaped name
        {R"({"b64":"QU\u004aD\/"})", "b64", "QUJD/"},       // an escaped value
        {R"({"a":{"b64":"no","x":["}",{"]":"\""}]},"b64":"yes"})", "b64", "yes"},
        {R"({"a":[1,-2.5e3,true,false,null],"b64":"yes","c":{}})", "b64", "yes"},
        {R"({"a":{"b64":"nested only"}})", "b64", nullptr},
        {R"({"name":"r\u00e9sum\u00e9.pdf"})", "name", "r\xC3\xA9sum\xC3\xA9.pdf"},
        {R"({"name":""})", "name", ""},
        {R"({})", "b64", nullptr},
        {R"({"B64":"QUJD"})", "b64", nullptr},
    };
    for (const auto& c : cases) {
        auto text = member_text(c.json, c.name);
        if (c.text == nullptr) {
            EXPECT_EQ(text, std::nullopt) << c.json;
        } else {
            EXPECT_EQ(text, std::optional<std::string>(c.text)) << c.json;
        }
    }
}

TEST(JsonMembers, PlainStringsAreViewsIntoTheText) {
    const std::string json = R"({"name":"a.csv","b64":"QUJD"})";
    auto members = object_members(json);
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 2u);
    EXPECT_EQ((*members)[1].value, "\"QUJD\"");
    auto b64 = string_member(*members, "b64");
    ASSERT_TRUE(b64);
    EXPECT_FALSE(b64->escaped);
    EXPECT_EQ(b64->raw.data(), json.data() + json.find("QUJD"));
}

TEST(JsonMembers, NothingForInvalidTextOrOtherValues) {
    for (const char* json : {"", "[1]", "null", "\"{}\"", "{", R"({"a":1,})", R"({"a" 1})",
                             R"({"a":"unterminated})", R"({"a":1}{"b":2})", "{\"a\":\"\x01\"}"}) {
        EXPECT_EQ(object_members(json), std::nullopt) << json;
    }
}

}  // namespace
}  // namespace webshell
