// The rules that keep a navigation out of the top document name its address and nothing else.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "webshell/common/content_rules.hpp"

namespace webshell {
namespace {

TEST(ContentRules, BlockExactlyTheseAddressesAsTheTopDocument) {
    // The first address is packed with characters that mean something in a pattern, a backslash
    // among them, so each has to be escaped. It also ends in a fragment, which the rule is
    // expected to leave out.
    const std::vector<std::string> addresses = {
        "https://evil.localhost:8443/a.b?x=(1)+[2]*$|^{3}\\#frag",
        "blob:https://evil.localhost/5c1e-77",
        "mailto:a@evil.localhost",
    };
    auto text = top_document_block_rules(addresses);
    ASSERT_TRUE(text);
    const auto rules = nlohmann::json::parse(*text);
    // There is one rule for each address, in the same order. The table below relies on that when
    // it names a rule by its index.
    ASSERT_EQ(rules.size(), addresses.size());
    std::vector<std::regex> patterns;
    for (const auto& rule : rules) {
        // Only a document loaded in the top frame is blocked. The same address in a subframe, or
        // as an image or script, is not covered by the rule.
        EXPECT_EQ(rule["trigger"]["resource-type"], nlohmann::json::array({"document"}));
        EXPECT_EQ(rule["trigger"]["load-context"], nlohmann::json::array({"top-frame"}));
        EXPECT_EQ(rule["action"]["type"], "block");
        patterns.emplace_back(rule["trigger"]["url-filter"].get<std::string>());
    }
    // The engine's patterns are a subset of ECMAScript's.
    const struct {
        std::size_t rule;
        const char* address;
        bool blocked;
    } cases[] = {
        {0, "https://evil.localhost:8443/a.b?x=(1)+[2]*$|^{3}\\", true},
        {0, "https://evil.localhost:8443/a.b?x=(1)+[2]*$|^{3}\\#other", true},
        {0, "https://evil.localhost:8443/aXb?x=(1)+[2]*$|^{3}\\", false},
        {0, "https://evil.localhost:8443/a.b?x=(1)+[2]*$|^{3}\\/more", false},
        {0, "https://evil.localhost:8443/a.b?x=1", false},
        {1, "blob:https://evil.localhost/5c1e-77", true},
        {1, "blob:https://evil.localhost/5c1e-777", false},
        {1, "x-blob:https://evil.localhost/5c1e-77", false},
        {2, "mailto:a@evil.localhost", true},
        {2, "mailto:a@evil.localhost.com", false},
    };
    for (const auto& c : cases) {
        // regex_search looks anywhere in the address, so the pattern must carry its own anchors.
        // Without them "x-blob:..." and "...5c1e-777" would match rule 1.
        EXPECT_EQ(std::regex_search(c.address, patterns[c.rule]), c.blocked) << c.address;
    }
}

TEST(ContentRules, RefuseAddressesNoPatternCanName) {
    // A byte outside ASCII makes the function return nothing. In the next line one address with a
    // tab refuses the whole list, although the other address in it is fine.
    EXPECT_FALSE(top_document_block_rules({"https://evil.localhost/\xC5\x9F"}));
    EXPECT_FALSE(top_document_block_rules({"https://evil.localhost/", "https://e/\t"}));
    // No addresses is not a failure: the result is an empty JSON list, which is different from no
    // result.
    EXPECT_EQ(top_document_block_rules({}), "[]");
}

}  // namespace
}  // namespace webshell
