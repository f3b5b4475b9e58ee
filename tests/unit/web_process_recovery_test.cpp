// What a window decides when its web process ends, over a sequence of ends in time.
#include "main_window/web_process_recovery.hpp"

#include <gtest/gtest.h>

namespace dorvan {
namespace {

using namespace std::chrono_literals;
constexpr auto Reload = WebProcessRecovery::ReloadPage;
constexpr auto Waiting = WebProcessRecovery::ShowWaitingPage;

TEST(WebProcessRecovery, OnlyAnEndSoonAfterAReloadShowsTheWaitingPage) {
    const struct {
        const char* name;
        std::vector<std::chrono::milliseconds> ends;  // since the first end
        std::vector<WebProcessRecovery> expected;
    } cases[] = {
        {"a single end", {0ms}, {Reload}},
        {"just inside the window", {0ms, 9999ms}, {Reload, Waiting}},
        {"at the window's end", {0ms, 10000ms}, {Reload, Reload}},
        {"each reload held a while", {0ms, 15s, 30s}, {Reload, Reload, Reload}},
        // After the waiting page the next end, however soon, is answered with a reload again.
        {"a crash loop", {0ms, 1s, 2s, 3s, 4s}, {Reload, Waiting, Reload, Waiting, Reload}},
    };
    const auto start = WebProcessEnds::Clock::now();
    for (const auto& c : cases) {
        WebProcessEnds ends;
        std::vector<WebProcessRecovery> got;
        for (auto at : c.ends) got.push_back(ends.next(start + at));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(WebProcessRecovery, ThePolicyKeepsEachWindowsEndsApart) {
    auto policy = web_process_end_policy();
    EXPECT_EQ(policy({"main", "https://dorvan.localhost/"}).recovery, Reload);
    EXPECT_EQ(policy({"other", "https://dorvan.localhost/"}).recovery, Reload);
    const auto second = policy({"main", "https://dorvan.localhost/"});
    EXPECT_EQ(second.recovery, Waiting);
    EXPECT_EQ(second.why, "again within 10 s of its reload");
}

}  // namespace
}  // namespace dorvan
