// A start with --hidden, as the autostart entry makes at login: the program runs in the tray,
// the window unshown until the user asks for it, and shown anyway where no tray could bring it
// back.
#include <nlohmann/json.hpp>

#include "tray_session.hpp"

namespace dorvan::test {
namespace {

using HiddenStart = TraySession;
using HiddenStartWithoutTray = AppSession;

constexpr const char* kStaysHidden = "the window stays hidden: a tray shows the icon";
constexpr const char* kShowsAnyway = "no tray shows the icon: the window shows despite --hidden";

bool any_window_viewable(const Desktop& desktop) {
    for (unsigned long id : find_windows(desktop, "Dorvan")) {
        auto info = window_info(desktop, id);
        if (info && info->viewable) return true;
    }
    return false;
}

TEST_F(HiddenStart, TheTrayHasTheCountsAndALaunchShowsTheWindow) {
    service->set_page("/", scripted_page(R"(
        window.__DORVAN_SHELL__.event.emit('dorvan-stats', {bell: 7, todo: 0});
    )"));
    app = launch_with({"--hidden"}, {"G_MESSAGES_DEBUG=dorvan"});
    ASSERT_TRUE(app);
    auto item = host->wait_for_item(kStartTimeout);
    ASSERT_TRUE(item) << app->stderr_text();
    // The page loads and its counts reach the tray while the window is not shown.
    ASSERT_TRUE(wait_for_report({{"type", "load"}}, kStartTimeout)) << app->stderr_text();
    EXPECT_TRUE(wait_until(
        [&] {
            auto entries = host->menu(*item);
            return entries && entries->size() > 8 && (*entries)[8].label.ends_with(" (7)");
        },
        kStepTimeout));
    ASSERT_TRUE(wait_until(
        [&] { return app->stdout_text().find(kStaysHidden) != std::string::npos; }, kStepTimeout))
        << app->stderr_text();
    EXPECT_FALSE(any_window_viewable(*desktop));

    // Another hidden start (a second login item, say) leaves it as it is.
    auto again = launch_with({"--hidden"});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->wait_exit(kStepTimeout), 0) << again->stderr_text();
    EXPECT_FALSE(any_window_viewable(*desktop));

    // A plain launch brings the window, with the page already there.
    auto plain = launch();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->wait_exit(kStepTimeout), 0) << plain->stderr_text();
    EXPECT_TRUE(main_window([](const WindowInfo& w) { return w.viewable && w.active; }))
        << app->stderr_text();
    EXPECT_EQ(count_requests("/"), 1);
    EXPECT_EQ(app->stderr_text().find("WARNING"), std::string::npos) << app->stderr_text();
}

TEST_F(HiddenStartWithoutTray, TheWindowShowsAnyway) {
    service->set_page("/", scripted_page(""));
    app = launch_with({"--hidden"}, {"G_MESSAGES_DEBUG=dorvan"});
    ASSERT_TRUE(app);
    EXPECT_TRUE(main_window([](const WindowInfo& w) { return w.viewable; }, kStartTimeout))
        << app->stderr_text();
    EXPECT_TRUE(wait_until(
        [&] { return app->stdout_text().find(kShowsAnyway) != std::string::npos; }, kStepTimeout))
        << app->stdout_text();
    EXPECT_EQ(app->stderr_text().find("WARNING"), std::string::npos) << app->stderr_text();
}

}  // namespace
}  // namespace dorvan::test
