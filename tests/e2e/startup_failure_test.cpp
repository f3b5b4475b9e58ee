// Fatal start-up failures end the process with 101 and their message.
#include <cstring>

#include "app_session.hpp"

namespace dorvan::test {
namespace {

using StartupFailure = AppSession;

TEST_F(StartupFailure, EachFaultExitsWith101AndItsMessage) {
    const struct {
        const char* fault;
        const char* message;
    } cases[] = {
        {"context",
         "webshell: the generated application context failed during its creation: test fault: "
         "context\n"},
        {"create", "webshell baslatilamadi: test fault: create\n"},
        {"setup", "Failed to setup app: error encountered during setup hook: test fault: setup\n"},
    };
    for (const auto& c : cases) {
        // Each case gets a process of its own, with the fault named in its environment, for
        // example DORVAN_TEST_FAULT=create.
        auto process = launch({std::string("DORVAN_TEST_FAULT=") + c.fault});
        ASSERT_TRUE(process);
        EXPECT_EQ(process->wait_exit(kStartTimeout), 101) << c.fault;
        const std::string err = process->stderr_text();
        // The message must be the very end of stderr, final newline included; other output may
        // come before it. The length is checked first because the unsigned subtraction would wrap
        // on a shorter text and compare would throw.
        EXPECT_TRUE(
            err.size() >= std::strlen(c.message) &&
            err.compare(err.size() - std::strlen(c.message), std::string::npos, c.message) == 0)
            << c.fault << ": " << err;
        // Compared as a std::string, since != on two const char pointers would compare addresses.
        if (std::string(c.fault) != "setup") {
            // No window was ever made.
            EXPECT_TRUE(find_windows(*desktop, "Dorvan").empty()) << c.fault;
        }
    }
}

TEST_F(StartupFailure, NoDisplayIsACreateFailure) {
    auto process = launch({"DISPLAY"});
    ASSERT_TRUE(process);
    EXPECT_EQ(process->wait_exit(kStartTimeout), 101);
    // Only the prefix shared with the "create" case is sought, anywhere in the output, so the
    // reason after it may vary.
    EXPECT_NE(process->stderr_text().find("webshell baslatilamadi: "), std::string::npos)
        << process->stderr_text();
}

}  // namespace
}  // namespace dorvan::test
