// The preferences window as a user meets it: opened with Ctrl+, or by a launch that asks for it,
// each change applied at once and kept, and the autostart entry that follows the setting.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "app_session.hpp"

namespace dorvan::test {
namespace {

namespace fs = std::filesystem;

using Preferences = AppSession;

constexpr const char* kTitle = "Tercihler";

std::optional<std::string> contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path settings_path(const Desktop& desktop) {
    return desktop.home() / ".config" / "com.dorvan.desktop" / "settings.ini";
}

fs::path autostart_path(const Desktop& desktop) {
    return desktop.home() / ".config" / "autostart" / "com.dorvan.desktop.desktop";
}

std::string expected_autostart_entry() {
    return "[Desktop Entry]\nType=Application\nName=Dorvan Desktop\nExec=\"" +
           fs::canonical(DORVAN_BINARY).string() +
           "\" --hidden\nIcon=com.dorvan.desktop\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

::testing::AssertionResult file_becomes(const fs::path& path,
                                        const std::optional<std::string>& wanted) {
    if (wait_until([&] { return contents(path) == wanted; }, kStepTimeout)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << path << " holds " << contents(path).value_or("(none)");
}

TEST_F(Preferences, CtrlCommaOpensThemAndEachChangeHoldsAtOnce) {
    // The page tells its prefers-color-scheme at each change.
    service->set_page("/", scripted_page(R"(
        matchMedia('(prefers-color-scheme: dark)').addEventListener('change', function (e) {
            dorvanReport({type: 'scheme', dark: e.matches});
        });
    )"));
    start_app();
    ASSERT_TRUE(send_keys(*desktop, window_id, "ctrl+comma"));
    auto dialog = wait_for_window(*desktop, kTitle, kStepTimeout,
                                  [](const WindowInfo& w) { return w.viewable && w.active; });
    ASSERT_TRUE(dialog) << app->stderr_text();

    // The switch has the focus: turning it on writes the entry that starts the program hidden.
    ASSERT_TRUE(send_keys(*desktop, dialog->id, "space"));
    EXPECT_TRUE(file_becomes(autostart_path(*desktop), expected_autostart_entry()))
        << contents(autostart_path(*desktop)).value_or("(none)");
    EXPECT_TRUE(file_becomes(settings_path(*desktop), "[settings]\nstart-at-login=true\n"));
    // What a desktop checks before it runs the entry.
    EXPECT_TRUE(desktop->run_tool({"desktop-file-validate", autostart_path(*desktop).string()}));

    // The look's choice: from "Sistem" on to "Açık", then "Koyu", with the arrow keys.
    ASSERT_TRUE(send_keys(*desktop, dialog->id, "Tab Right"));
    EXPECT_TRUE(file_becomes(settings_path(*desktop),
                             "[settings]\nstart-at-login=true\ncolor-scheme=light\n"))
        << app->stderr_text() << app->stdout_text();
    ASSERT_TRUE(send_keys(*desktop, dialog->id, "Right"));
    EXPECT_TRUE(file_becomes(settings_path(*desktop),
                             "[settings]\nstart-at-login=true\ncolor-scheme=dark\n"));
    // The page takes the look at once (no portal here: the desktop's look is light).
    EXPECT_TRUE(wait_for_report({{"type", "scheme"}, {"dark", true}}));
    ASSERT_TRUE(send_keys(*desktop, dialog->id, "Left"));
    EXPECT_TRUE(wait_for_report_count({{"type", "scheme"}}, 2));
    EXPECT_EQ(reports_matching({{"type", "scheme"}}).back()["dark"], false);
    ASSERT_TRUE(send_keys(*desktop, dialog->id, "Right"));
    EXPECT_TRUE(wait_for_report_count({{"type", "scheme"}}, 3));

    // Off again: the entry goes.
    ASSERT_TRUE(send_keys(*desktop, dialog->id, "shift+Tab space"));
    EXPECT_TRUE(file_becomes(autostart_path(*desktop), std::nullopt));
    EXPECT_TRUE(file_becomes(settings_path(*desktop),
                             "[settings]\nstart-at-login=false\ncolor-scheme=dark\n"));

    // Escape closes it; Ctrl+, brings it back with the values as they are.
    ASSERT_TRUE(send_keys(*desktop, dialog->id, "Escape"));
    EXPECT_TRUE(wait_for_window(*desktop, kTitle, kStepTimeout,
                                [](const WindowInfo& w) { return !w.viewable; }));
    ASSERT_TRUE(activate_window(*desktop, window_id));
    ASSERT_TRUE(send_keys(*desktop, window_id, "ctrl+comma"));
    EXPECT_TRUE(wait_for_window(*desktop, kTitle, kStepTimeout,
                                [](const WindowInfo& w) { return w.viewable; }));
    EXPECT_EQ(find_windows(*desktop, kTitle).size(), 1u);

    ASSERT_TRUE(send_keys(*desktop, window_id, "ctrl+q"));
    EXPECT_EQ(app->wait_exit(kStepTimeout), 0) << app->stderr_text();
    EXPECT_EQ(app->stderr_text().find("WARNING"), std::string::npos) << app->stderr_text();
}

TEST_F(Preferences, ALaunchAsksTheRunningProgramOrStartsIt) {
    service->set_page("/", scripted_page(""));
    // Nothing runs: the program starts, with its window and the preferences.
    app = launch_with({"--preferences"});
    ASSERT_TRUE(app);
    ASSERT_TRUE(wait_for_window(*desktop, kTitle, kStartTimeout, [](const WindowInfo& w) {
        return w.viewable;
    })) << app->stderr_text();
    auto main = main_window([](const WindowInfo& w) { return w.viewable; }, kStartTimeout);
    ASSERT_TRUE(main);
    ASSERT_TRUE(wait_for_report({{"type", "load"}}, kStartTimeout));

    // Closed, then asked for by a second launch, which hands over and ends.
    const auto dialog = find_windows(*desktop, kTitle);
    ASSERT_EQ(dialog.size(), 1u);
    ASSERT_TRUE(send_keys(*desktop, dialog.front(), "Escape"));
    ASSERT_TRUE(wait_for_window(*desktop, kTitle, kStepTimeout,
                                [](const WindowInfo& w) { return !w.viewable; }));
    auto second = launch_with({"--preferences"});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->wait_exit(kStepTimeout), 0) << second->stderr_text();
    EXPECT_TRUE(wait_for_window(*desktop, kTitle, kStepTimeout,
                                [](const WindowInfo& w) { return w.viewable; }));
    EXPECT_EQ(find_windows(*desktop, kTitle).size(), 1u);
    EXPECT_EQ(count_requests("/"), 1) << "the second launch loaded nothing";
    EXPECT_TRUE(app->running());
}

TEST_F(Preferences, TheAutostartEntryFollowsTheSettingAtStart) {
    service->set_page("/", scripted_page(""));
    const fs::path entry = autostart_path(*desktop);
    fs::create_directories(settings_path(*desktop).parent_path());
    struct Case {
        const char* setting;
        std::optional<std::string> found;  // the entry before the start
        std::optional<std::string> kept;   // after it
    };
    const Case cases[] = {
        {"true", std::nullopt, expected_autostart_entry()},
        {"true", "[Desktop Entry]\nType=Application\nExec=/old/place --hidden\n",
         expected_autostart_entry()},
        {"false", expected_autostart_entry(), std::nullopt},
    };
    for (const Case& c : cases) {
        std::ofstream(settings_path(*desktop))
            << "[settings]\nstart-at-login=" << c.setting << "\n";
        fs::remove(entry);
        if (c.found) {
            fs::create_directories(entry.parent_path());
            std::ofstream(entry) << *c.found;
        }
        start_app();
        EXPECT_TRUE(file_becomes(entry, c.kept)) << c.setting;
        ASSERT_TRUE(send_keys(*desktop, window_id, "ctrl+q"));
        ASSERT_EQ(app->wait_exit(kStepTimeout), 0) << app->stderr_text();
    }
}

}  // namespace
}  // namespace dorvan::test
