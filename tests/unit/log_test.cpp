// What the program logs: each failure once, with what a user needs and nothing of a page's data.
#include "webshell/log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "recorded_log.hpp"
#include "saving/dosya_kaydet.hpp"
#include "webshell/common/page_calls.hpp"
#include "webshell/event_bus.hpp"

namespace dorvan {
namespace {

using webshell::log::Level;

using test::RecordedLog;

TEST(Log, AddressesKeepNeitherUserInfoNorQueryNorFragment) {
    const struct {
        const char* address;
        const char* logged;
    } cases[] = {
        {"https://app.dorvan.com/#/home", "https://app.dorvan.com/"},
        {"https://evil.localhost:8443/yol/a?token=gizli#k", "https://evil.localhost:8443/yol/a"},
        {"https://kim:parola@evil.localhost/", "https://evil.localhost/"},
        {"mailto:ali@example.com?subject=gizli", "mailto:"},
        {"tel:+905551112233", "tel:"},
        {"dorvan://localhost/?x", "dorvan://localhost/"},
        {"", "an unreadable address"},
        {"no scheme here?gizli", "an unreadable address"},
        {"https://a b/?gizli", "https:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(webshell::log::loggable_address(c.address), c.logged) << c.address;
    }
}

TEST(Log, WarnIfFailedSpeaksOnlyOfFailures) {
    RecordedLog log;
    webshell::log::warn_if_failed("cannot hide the window", std::nullopt);
    webshell::log::warn_if_failed("cannot hide the window", std::string("the loop has ended"));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"W cannot hide the window: the loop has ended"}));
}

// A refused page call is told at debug level with the caller's address cut down, and never with
// what the call carried.
TEST(Log, RefusedPageCallsAreToldWithoutTheirPayload) {
    const std::vector<webshell::PageAccessRule> rules = {
        {"main", webshell::RemotePattern{"https", "dorvan.localhost", false},
         webshell::PageOperation::Emit}};
    webshell::EventBus bus(nullptr);
    webshell::PageListeners listeners;
    webshell::PackageIdentity identity;
    webshell::PageCallContext context;
    context.rules = &rules;
    context.window_label = "main";
    context.bus = &bus;
    context.listeners = &listeners;
    context.identity = &identity;
    RecordedLog log;
    auto answer = [&](const char* address, const char* call) {
        return webshell::answer_page_call(
            context, webshell::caller_origin(address, "dorvan", "localhost"), "d1", call);
    };
    answer("https://evil.localhost/sayfa?oturum=gizli",
           R"({"id":1,"op":"event.emit","args":{"event":"dorvan-x"},"payload":"sakli-veri"})");
    answer("https://dorvan.localhost/", R"({"id":2,"op":"event.emit","args":{}})");
    answer("https://dorvan.localhost/", "not json sakli-veri");
    answer("https://dorvan.localhost/",
           R"({"id":3,"op":"event.emit","args":{"event":"dorvan-x"}})");
    const std::vector<std::string> expected = {
        "D refused a page call 'event.emit' from https://evil.localhost/sayfa: 'event.emit' is "
        "not permitted for this page",
        "D refused a page call 'event.emit' from https://dorvan.localhost/: malformed call",
        "D refused a page call from https://dorvan.localhost/: malformed call",
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST(Log, AFailedSaveNamesItsFolderAndReasonButNotTheFile) {
    const auto missing = std::filesystem::temp_directory_path() / "dorvan-log-test-yok";
    std::filesystem::remove_all(missing);
    RecordedLog log;
    EXPECT_EQ(dosya_kaydet(missing, "maaslar.csv", "QUJD"), std::nullopt);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "W cannot save a file of about 3 bytes into " + missing.string() +
                            ": No such file or directory");
}

}  // namespace
}  // namespace dorvan
