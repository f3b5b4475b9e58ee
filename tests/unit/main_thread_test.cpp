// Marshalling onto the main loop: calls wait for it and get their value back, posts return at
// once, and the end of the loop wakes every caller still waiting.
#include "webshell/gtk/glib/main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace webshell::gtk {
namespace {

using namespace std::chrono_literals;

// Runs the default main context on this thread until done() holds or the deadline passes.
bool iterate_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// One process per test case (CTest), so the end of the loop here ends it for this case only.
TEST(MainThread, CallsPostsAndTheEndOfTheLoop) {
    record_main_thread();

    // A call from a worker runs on the main thread and hands its value back.
    auto worker_call = std::async(
        std::launch::async, [] { return call_on_main<bool>([] { return on_main_thread(); }); });
    ASSERT_TRUE(iterate_until([&] { return worker_call.wait_for(0s) == std::future_status::ready; },
                              5000ms));
    EXPECT_EQ(worker_call.get(), std::optional<bool>(true));

    // On the main thread a call runs at once; a post waits for the loop, from any thread.
    EXPECT_EQ(call_on_main<int>([] { return 7; }), std::optional<int>(7));
    std::atomic<int> posted{0};
    post_to_main([&] { posted += on_main_thread() ? 1 : 100; });
    EXPECT_EQ(posted, 0);
    std::thread([&] { post_to_main([&] { posted += on_main_thread() ? 1 : 100; }); }).join();
    ASSERT_TRUE(iterate_until([&] { return posted >= 2; }, 5000ms));
    EXPECT_EQ(posted, 2);

    // The loop stops turning with a caller waiting: ending it wakes that caller at once, and the
    // work it gave up never runs later.
    std::atomic<bool> ran{false};
    auto stranded =
        std::async(std::launch::async, [&] { return run_on_main([&] { ran = true; }); });
    EXPECT_EQ(stranded.wait_for(300ms), std::future_status::timeout);
    mark_main_loop_ended();
    ASSERT_EQ(stranded.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(stranded.get());
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(ran);

    // Later callers do not wait at all, and posts are dropped.
    auto late = std::async(std::launch::async, [] { return call_on_main<int>([] { return 1; }); });
    ASSERT_EQ(late.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(late.get(), std::nullopt);
    post_to_main([&] { ran = true; });
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace webshell::gtk
