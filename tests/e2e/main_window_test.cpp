// The main window as a user meets it: first start, close, reopen, quit, and a restart.
#include <nlohmann/json.hpp>

#include "app_session.hpp"

namespace dorvan::test {
namespace {

using MainWindow = AppSession;

// The startup id GTK gave the window's client leader: the activation token it was brought back
// with, which the window manager reads to let it take focus.
std::string startup_id(const Desktop& desktop, unsigned long window) {
    auto leader = desktop.run_tool({"xprop", "-id", std::to_string(window), "WM_CLIENT_LEADER"});
    if (!leader) return {};
    const auto id = leader->rfind("0x");
    if (id == std::string::npos) return {};
    auto value =
        desktop.run_tool({"xprop", "-id", leader->substr(id, leader->find_first_of("\n", id) - id),
                          "_NET_STARTUP_ID"});
    if (!value) return {};
    const auto open = value->find('"');
    const auto close = value->rfind('"');
    return open != std::string::npos && close > open ? value->substr(open + 1, close - open - 1)
                                                     : std::string();
}

TEST_F(MainWindow, FirstStartOpensTheStartAddressAtFullSize) {
    start_app();
    EXPECT_TRUE(wait_for_report({{"type", "load"}, {"href", origin() + "/#/home"}}));
    EXPECT_EQ(count_requests("/"), 1);

    auto window = main_window([](const WindowInfo& w) { return w.viewable; });
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title, "Dorvan");
    EXPECT_EQ(window->width, 1440);
    EXPECT_EQ(window->height, 900);
    EXPECT_EQ(window->min_width, 900);
    EXPECT_EQ(window->min_height, 600);

    // The cloud icon is the window's icon.
    auto icon = desktop->run_tool({"xprop", "-id", std::to_string(window_id), "_NET_WM_ICON"});
    ASSERT_TRUE(icon);
    EXPECT_NE(icon->find("Icon (128 x 128)"), std::string::npos) << icon->substr(0, 200);

    // The user cannot make it smaller than 900 by 600, and there is no upper bound.
    ASSERT_TRUE(resize_window(*desktop, window_id, 500, 300));
    EXPECT_TRUE(main_window([](const WindowInfo& w) { return w.width == 900 && w.height == 600; }));
    ASSERT_TRUE(resize_window(*desktop, window_id, 1800, 1000));
    EXPECT_TRUE(
        main_window([](const WindowInfo& w) { return w.width == 1800 && w.height == 1000; }));
}

// WebKit keeps only the languages it has a dictionary for and says which it kept: both must be
// installed, as the package depends on them. The dictionaries load when the user first moves into
// a text field, not at start-up and not when the page focuses one itself.
TEST_F(MainWindow, TextFieldsAreSpellCheckedInTurkishAndEnglishOnceUsed) {
    service->set_page("/",
                      scripted_page("document.write('<input autofocus><textarea></textarea>');"));
    app = launch({"G_MESSAGES_DEBUG=dorvan"});
    ASSERT_TRUE(app);
    auto window = main_window({}, kStartTimeout);
    ASSERT_TRUE(window) << app->stderr_text();
    ASSERT_TRUE(wait_for_report({{"type", "load"}}, kStartTimeout)) << app->stderr_text();
    const auto loaded = [&] {
        return app->stdout_text().find("spell checking in tr_TR, en_US") != std::string::npos;
    };
    EXPECT_FALSE(wait_until(loaded, 3s)) << app->stdout_text();
    ASSERT_TRUE(send_keys(*desktop, window->id, "Tab"));
    EXPECT_TRUE(wait_until(loaded, kStepTimeout)) << app->stdout_text() << app->stderr_text();
}

TEST_F(MainWindow, ZoomKeysScaleThePage) {
    service->set_page("/", scripted_page(R"(
        addEventListener('resize', () => dorvanReport({type: 'width', width: innerWidth}));
    )"));
    start_app();
    // Zoom in twice, then back to 100 %: the page's CSS width shrinks and comes back.
    ASSERT_TRUE(send_keys(*desktop, window_id, "ctrl+plus"));
    ASSERT_TRUE(wait_for_report({{"type", "width"}, {"width", 1309}}));
    ASSERT_TRUE(send_keys(*desktop, window_id, "ctrl+0"));
    EXPECT_TRUE(wait_for_report({{"type", "width"}, {"width", 1440}}));
}

TEST_F(MainWindow, CloseHidesAndASecondLaunchBringsItBackUnchanged) {
    // The page moves to another section, so a reload would show itself by the route.
    service->set_page("/", scripted_page(R"(
        addEventListener('load', () => { location.hash = '#/calendar'; });
        document.addEventListener('visibilitychange', () =>
            dorvanReport({type: 'visibility', state: document.visibilityState, href: location.href}));
    )"));
    start_app();
    ASSERT_TRUE(wait_for_report({{"type", "hash"}, {"href", origin() + "/#/calendar"}}));

    for (int round = 0; round < 2; ++round) {
        // Title bar close, then Ctrl+W: both only hide the window.
        if (round == 0) {
            ASSERT_TRUE(close_window(*desktop, window_id));
        } else {
            ASSERT_TRUE(send_keys(*desktop, window_id, "ctrl+w"));
        }
        ASSERT_TRUE(main_window([](const WindowInfo& w) { return !w.viewable; })) << round;
        EXPECT_TRUE(app->running());

        // Launched as a Wayland launcher does (its token in XDG_ACTIVATION_TOKEN), then as an X11
        // one does (DESKTOP_STARTUP_ID): either way the window comes back with that token.
        const std::string token =
            "dorvan-launcher-" + std::to_string(round) + "_TIME" + std::to_string(1000 + round);
        auto second =
            launch({(round == 0 ? "XDG_ACTIVATION_TOKEN=" : "DESKTOP_STARTUP_ID=") + token});
        ASSERT_TRUE(second);
        EXPECT_EQ(second->wait_exit(kStepTimeout), 0) << second->stderr_text();
        auto shown =
            main_window([](const WindowInfo& w) { return w.viewable && !w.minimized && w.active; });
        ASSERT_TRUE(shown) << round;
        EXPECT_EQ(shown->id, window_id);
        EXPECT_EQ(startup_id(*desktop, window_id), token) << round;
    }
    // Same document, same route: nothing was reloaded.
    EXPECT_EQ(count_requests("/"), 1);
    EXPECT_EQ(reports_matching({{"type", "load"}}).size(), 1u);
    EXPECT_TRUE(wait_for_report(
        {{"type", "visibility"}, {"state", "visible"}, {"href", origin() + "/#/calendar"}}));
}

TEST_F(MainWindow, SecondLaunchRestoresAMinimisedWindow) {
    start_app();
    ASSERT_TRUE(minimize_window(*desktop, window_id));
    ASSERT_TRUE(main_window([](const WindowInfo& w) { return w.minimized; }));
    auto second = launch();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->wait_exit(kStepTimeout), 0);
    EXPECT_TRUE(
        main_window([](const WindowInfo& w) { return w.viewable && !w.minimized && w.active; }));
    EXPECT_EQ(count_requests("/"), 1);
}

TEST_F(MainWindow, CtrlQQuitsWithStatusZero) {
    start_app();
    ASSERT_TRUE(send_keys(*desktop, window_id, "ctrl+q"));
    EXPECT_EQ(app->wait_exit(kStepTimeout), 0) << app->stderr_text();
}

TEST_F(MainWindow, CookiesAndSiteStorageSurviveARestart) {
    Page page = scripted_page(R"(
        dorvanReport({type: 'storage', value: localStorage.getItem('k')});
        localStorage.setItem('k', 'kept');
    )");
    page.headers.emplace_back("Set-Cookie",
                              "dorvan_session=s1; Path=/; Secure; HttpOnly; Max-Age=86400");
    service->set_page("/", page);
    start_app();
    ASSERT_TRUE(wait_for_report({{"type", "storage"}, {"value", nullptr}}));
    ASSERT_EQ(count_requests("/"), 1);
    EXPECT_EQ(service->requests().front().cookie.find("dorvan_session="), std::string::npos);
    ASSERT_TRUE(send_keys(*desktop, window_id, "ctrl+q"));
    ASSERT_EQ(app->wait_exit(kStepTimeout), 0);

    start_app();
    ASSERT_TRUE(service->wait_for_requests([&](const auto&) { return count_requests("/") == 2; },
                                           kStepTimeout));
    std::string cookie;
    for (const auto& r : service->requests()) {
        if (r.path == "/") cookie = r.cookie;
    }
    EXPECT_NE(cookie.find("dorvan_session=s1"), std::string::npos) << cookie;
    EXPECT_TRUE(wait_for_report({{"type", "storage"}, {"value", "kept"}}));
}

}  // namespace
}  // namespace dorvan::test
