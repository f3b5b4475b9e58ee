// The open-URL and save-file listeners' decisions, against a recording shell.
#include <gtest/gtest.h>

#include "fake_shell.hpp"
#include "outside_links/open_url_listener.hpp"
#include "saving/save_listeners.hpp"

namespace dorvan {
namespace {

using Calls = std::vector<std::string>;

TEST(OpenUrlListener, OpensOnlyTheFourPrefixesByteForByte) {
    const struct {
        const char* payload;
        const char* opened;  // nullptr: nothing starts
    } cases[] = {
        {R"({"url":"https://example.localhost/a?b#c"})", "https://example.localhost/a?b#c"},
        {R"({"url":"http://example.localhost/"})", "http://example.localhost/"},
        {R"({"url":"mailto:ekip@dorvan.com"})", "mailto:ekip@dorvan.com"},
        {R"({"url":"tel:+905551112233"})", "tel:+905551112233"},
        {R"({"url":"tel:"})", "tel:"},
        {R"({"url":"https://"})", "https://"},
        {R"({"url":"https://x.localhost/ -v","other":1})", "https://x.localhost/ -v"},
        {R"({"url":"HTTPS://example.localhost/"})", nullptr},
        {R"({"url":" https://example.localhost/"})", nullptr},
        {R"({"url":"/relative/path"})", nullptr},
        {R"({"url":"file:///etc/passwd"})", nullptr},
        {R"({"url":"smb://server/share"})", nullptr},
        {R"json({"url":"javascript:alert(1)"})json", nullptr},
        {R"({"url":"-https://example.localhost/"})", nullptr},
        {R"({"url":"--help"})", nullptr},
        {R"({"url":5})", nullptr},
        {R"({"url":null})", nullptr},
        {R"({"address":"https://example.localhost/"})", nullptr},
        {R"(["https://example.localhost/"])", nullptr},
        {R"("https://example.localhost/")", nullptr},
        {"null", nullptr},
        {"{url: 'https://example.localhost/'}", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        // A new shell for each row keeps earlier calls out of the comparison.
        auto shell = std::make_shared<test::FakeShell>();
        on_open_url(shell, {"dorvan-open-url", c.payload});
        Calls expected;
        // For a null `opened` the expected list stays empty, and comparing whole lists also
        // catches extra calls.
        if (c.opened) expected.push_back(std::string("open ") + c.opened);
        EXPECT_EQ(shell->calls(), expected) << c.payload;
    }
}

TEST(SaveFileListener, SavesRevealsThenRepliesWithDefaultsForMissingFields) {
    const struct {
        const char* payload;
        const char* name;
        const char* b64;
    } cases[] = {
        {R"({"name":"rapor.csv","b64":"YSxiCg=="})", "rapor.csv", "YSxiCg=="},
        {R"({})", "indirilen-dosya", ""},
        {"null", "indirilen-dosya", ""},
        {"[1,2]", "indirilen-dosya", ""},
        {R"({"name":7,"b64":true})", "indirilen-dosya", ""},
        {R"({"name":"../../x","b64":"QUJD","extra":{}})", "../../x", "QUJD"},
        {R"({"name":"a\u002ecsv","b64":"QU\/J\nD"})", "a.csv", "QU/J\nD"},
        {R"({"b64":"QUJD","name":"first","name":"last"})", "last", "QUJD"},
    };
    for (const auto& c : cases) {
        auto shell = std::make_shared<test::FakeShell>();
        std::vector<std::pair<std::string, std::string>> saved;
        // The callback returns a fixed path unrelated to the requested name, so the calls checked
        // below must use the path that was returned, not the one in the payload.
        on_save_file(shell, {"dorvan-save-file", c.payload},
                     [&](std::string_view name, std::string_view b64) {
                         // Stores copies, because the views are only known to be valid during the
                         // call.
                         saved.emplace_back(name, b64);
                         return std::optional<std::filesystem::path>("/home/u/Downloads/f (2).csv");
                     });
        // Must be an ASSERT, since `saved[0]` is read next.
        ASSERT_EQ(saved.size(), 1u) << c.payload;
        EXPECT_EQ(saved[0].first, c.name) << c.payload;
        EXPECT_EQ(saved[0].second, c.b64) << c.payload;
        // The list is ordered: the file is revealed before the page gets its reply.
        EXPECT_EQ(shell->calls(),
                  (Calls{"reveal /home/u/Downloads/f (2).csv",
                         R"(emit dorvan-saved {"path":"/home/u/Downloads/f (2).csv"})"}))
            << c.payload;
    }
}

// The first payload is valid and its save yields no path; the other three do not parse as JSON.
// Either way the shell must see neither a reveal nor a reply.
TEST(SaveFileListener, NoReplyWhenNothingWasSavedOrThePayloadIsNotJson) {
    for (const char* payload : {R"({"name":"a.csv","b64":""})", "{name: 'a'}", "", "{\"b64\":"}) {
        auto shell = std::make_shared<test::FakeShell>();
        int saves = 0;
        on_save_file(shell, {"dorvan-save-file", payload}, [&](std::string_view, std::string_view) {
            ++saves;
            return std::optional<std::filesystem::path>();
        });
        // An upper bound, so that the same check fits the valid payload and the unparsable ones.
        EXPECT_LE(saves, 1) << payload;
        EXPECT_TRUE(shell->calls().empty()) << payload;
    }
}

TEST(SaveFileListener, ReplyPathIsValidTextEvenForOddBytes) {
    EXPECT_EQ(saved_reply("/tmp/a\"b\\c.csv"), R"({"path":"/tmp/a\"b\\c.csv"})");
    // The byte 0xFF cannot occur in UTF-8, so it is replaced by U+FFFD, encoded as EF BF BD. The
    // reply stays valid JSON text, but its path no longer equals the file's bytes.
    EXPECT_EQ(saved_reply("/tmp/\xff.csv"), "{\"path\":\"/tmp/\xEF\xBF\xBD.csv\"}");
}

}  // namespace
}  // namespace dorvan
