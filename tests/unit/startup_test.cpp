// Start-up pieces that can be checked without a display: the context thread and the fatal texts.
#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

#include "app/fatal.hpp"
#include "app/startup.hpp"
#include "webshell/common/messages.hpp"

namespace dorvan {
namespace {

TEST(ContextThread, BuildsOnItsOwnThreadWithAnEightMebibyteStack) {
    // Written by the builder on its own thread and read here after the call returned. The call
    // hands back what the builder made, so the builder has finished by then.
    std::thread::id builder_thread;
    std::size_t stack = 0;
    auto context = build_context_on_thread([&]() -> webshell::Result<webshell::AppContext> {
        builder_thread = std::this_thread::get_id();
        pthread_attr_t attr;
        // Reads the attributes of the running thread, so the size checked is the one it really
        // got. The call fills attr, which then has to be destroyed.
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        webshell::AppContext built;
        built.config.identity.product_name = "built on the thread";
        return built;
    });
    EXPECT_NE(builder_thread, std::this_thread::get_id());
    EXPECT_EQ(stack, 8u * 1024 * 1024);
    EXPECT_EQ(context.config.identity.product_name, "built on the thread");
}

TEST(ContextThread, FailedBuildEndsTheProcessWith101) {
    // The statement runs in a child process, so its exit does not end the test program. The
    // pattern is matched against standard error, and its anchors allow no other output.
    EXPECT_EXIT(
        build_context_on_thread(
            []() -> webshell::Result<webshell::AppContext> { return webshell::Error{"broken"}; }),
        testing::ExitedWithCode(101),
        "^webshell: the generated application context failed during its creation: broken\n$");
}

TEST(FatalMessages, Texts) {
    EXPECT_EQ(thread_failure_message("Resource temporarily unavailable"),
              "unable to create thread with 8MiB stack: Resource temporarily unavailable");
    EXPECT_EQ(create_failure_message("cannot open the display"),
              "webshell baslatilamadi: cannot open the display");
    EXPECT_EQ(webshell::setup_failure_message("no tray"),
              "Failed to setup app: error encountered during setup hook: no tray");
}

TEST(Builder, RegistersSetupPageLoadAndCloseHooks) {
    // A store without a path keeps its values in memory, so no settings file is touched.
    auto builder = make_builder(TestHooks{}, {}, std::make_shared<SettingsStore>(std::nullopt));
    EXPECT_TRUE(builder.setup);
    EXPECT_TRUE(builder.page_load);
    EXPECT_EQ(builder.window_event_hooks.size(), 1u);
    EXPECT_TRUE(builder.failed_load && builder.web_process_end);
    auto faulty = make_builder(TestHooks{std::nullopt, std::nullopt, TestFault::Setup}, {},
                               std::make_shared<SettingsStore>(std::nullopt));
    // Calling an empty hook would throw, so its presence is asserted first.
    ASSERT_TRUE(faulty.setup);
    // The hook is given nullptr, so the path for TestFault::Setup has to return before it needs
    // the argument.
    EXPECT_TRUE(faulty.setup(nullptr).has_value());
}

}  // namespace
}  // namespace dorvan
