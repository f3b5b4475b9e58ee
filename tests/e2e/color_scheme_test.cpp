// The look pages see (prefers-color-scheme), as the user's settings file chooses it and as the
// desktop portal says it: at the page's first load, and when the portal changes its mind. The
// portal is a stand-in on the desktop's private bus (support/rig/settings_portal); the bus starts
// nothing by itself, so no portal of this machine can answer in its place.
#include <filesystem>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "app_session.hpp"
#include "support/rig/settings_portal.hpp"

namespace dorvan::test {
namespace {

namespace fs = std::filesystem;

// The page's prefers-color-scheme when it has loaded, and at each change.
Page scheme_page() {
    return scripted_page(R"(
        var dark = matchMedia('(prefers-color-scheme: dark)');
        dorvanReport({type: 'scheme', at: 'load', dark: dark.matches});
        dark.addEventListener('change', function (e) {
            dorvanReport({type: 'scheme', at: 'change', dark: e.matches});
        });
    )");
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class Look : public AppSession {
  protected:
    // The page's look at its first load; nothing when it did not report in time.
    std::optional<bool> dark_at_load() const {
        auto report = wait_for_report({{"type", "scheme"}, {"at", "load"}}, kStartTimeout);
        if (!report) return std::nullopt;
        return (*report)["dark"].get<bool>();
    }
    // The page's looks at its changes so far, in order.
    std::vector<bool> changes() const {
        std::vector<bool> seen;
        for (const auto& r : reports_matching({{"type", "scheme"}, {"at", "change"}})) {
            seen.push_back(r["dark"].get<bool>());
        }
        return seen;
    }
    bool bus_can_start_a_portal() const {
        auto names = desktop->run_tool(
            {"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListActivatableNames"});
        return !names || names->find("org.freedesktop.portal") != std::string::npos;
    }
};

struct StartCase {
    const char* name;
    const char* chosen;  // the settings file's color-scheme; none: no settings file
    std::optional<SettingsPortalOptions> portal;
    const char* gtk_theme;  // the desktop's GTK theme (gtk-3.0/settings.ini); none: GTK's own
    bool dark;
    const char* read;  // the portal method that must have answered, if any
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

class FirstLoad : public Look, public ::testing::WithParamInterface<StartCase> {};

TEST_P(FirstLoad, SeesTheChosenOrTheDesktopsLook) {
    const StartCase& c = GetParam();
    if (c.chosen != nullptr) {
        write_file(desktop->home() / ".config/com.dorvan.desktop/settings.ini",
                   std::string("[settings]\ncolor-scheme=") + c.chosen + "\n");
    }
    if (c.gtk_theme != nullptr) {
        write_file(desktop->home() / ".config/gtk-3.0/settings.ini",
                   std::string("[Settings]\ngtk-theme-name=") + c.gtk_theme + "\n");
    }
    std::unique_ptr<SettingsPortal> portal;
    if (c.portal) {
        portal = SettingsPortal::start(*desktop, *c.portal);
        ASSERT_TRUE(portal);
    } else {
        ASSERT_FALSE(bus_can_start_a_portal());
    }
    service->set_page("/", scheme_page());
    start_app();
    EXPECT_EQ(dark_at_load(), c.dark) << app->stderr_text();
    if (c.read != nullptr) {
        const auto reads = portal->reads();
        EXPECT_NE(std::find(reads.begin(), reads.end(), c.read), reads.end());
    }
    app->terminate();
    // No portal, or one that says nothing understood, is no fault of the user's.
    EXPECT_EQ(count(app->stderr_text(), "dorvan-WARNING"), 0u) << app->stderr_text();
}

SettingsPortalOptions portal_value(const char* value) {
    SettingsPortalOptions options;
    options.value = value;
    return options;
}

SettingsPortalOptions read_only_portal(const char* value) {
    SettingsPortalOptions options = portal_value(value);
    options.read_only = true;
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstLoad,
    ::testing::Values(
        StartCase{"PortalSaysDark", nullptr, portal_value("uint32 1"), nullptr, true, "ReadOne"},
        StartCase{"PortalSaysLight", "system", portal_value("uint32 2"), nullptr, false, "ReadOne"},
        StartCase{"PortalBeforeReadOne", nullptr, read_only_portal("uint32 1"), nullptr, true,
                  "Read"},
        StartCase{"LightChosenOverADarkPortal", "light", portal_value("uint32 1"), nullptr, false,
                  nullptr},
        StartCase{"DarkChosenWithoutAPortal", "dark", std::nullopt, nullptr, true, nullptr},
        StartCase{"NoPortal", nullptr, std::nullopt, nullptr, false, nullptr},
        StartCase{"PortalAnswersAString", nullptr, portal_value("'dark'"), nullptr, false,
                  "ReadOne"},
        StartCase{"PortalAnswersANumberItDoesNotDefine", nullptr, portal_value("uint32 7"), nullptr,
                  false, "ReadOne"},
        // GTK and the engine take a theme dark by name as dark, whatever the variant.
        StartCase{"DesktopThemeDarkByName", nullptr, std::nullopt, "Adwaita-dark", true, nullptr},
        StartCase{"LightChosenOverAThemeDarkByName", "light", std::nullopt, "Adwaita-dark", false,
                  nullptr}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(Look, FollowsThePortalsChangesAndNothingElse) {
    auto portal = SettingsPortal::start(*desktop, portal_value("uint32 1"));
    ASSERT_TRUE(portal);
    service->set_page("/", scheme_page());
    start_app({"G_MESSAGES_DEBUG=dorvan"});
    ASSERT_EQ(dark_at_load(), true) << app->stderr_text();

    // Each would make it light if it were taken.
    ASSERT_TRUE(portal->emit("org.freedesktop.appearance", "color-scheme", "'light'"));
    ASSERT_TRUE(portal->emit("org.freedesktop.appearance", "color-scheme", "uint32 9"));
    ASSERT_TRUE(portal->emit("org.freedesktop.appearance", "color-scheme", "<uint32 0>"));
    ASSERT_TRUE(portal->emit("org.freedesktop.appearance", "contrast", "uint32 0"));
    ASSERT_TRUE(portal->emit("org.example.appearance", "color-scheme", "uint32 0"));
    // Another peer's word is not the portal's.
    ASSERT_TRUE(desktop->run_tool(
        {"gdbus", "emit", "--session", "--object-path", "/org/freedesktop/portal/desktop",
         "--signal", "org.freedesktop.portal.Settings.SettingChanged",
         "'org.freedesktop.appearance'", "'color-scheme'", "<uint32 0>"}));

    // The portal's own signals arrive in order: when its next one has been heard, the ones
    // above have been passed over.
    ASSERT_TRUE(portal->set("uint32 0"));
    ASSERT_TRUE(wait_for_report({{"type", "scheme"}, {"at", "change"}, {"dark", false}}))
        << app->stderr_text();
    ASSERT_TRUE(portal->set("uint32 1"));
    ASSERT_TRUE(wait_until([&] { return changes().size() >= 2; }, kStepTimeout))
        << app->stderr_text();
    EXPECT_EQ(changes(), (std::vector<bool>{false, true}));
    // Debug lines go to standard output.
    const std::string out = app->stdout_text();
    EXPECT_EQ(count(out, "the desktop portal announces "), 2u) << out;
    EXPECT_EQ(count(out, "the desktop portal announces no preference"), 1u) << out;
}

TEST_F(Look, APortalThatAnswersLateIsHeardWhenItAnswers) {
    // Far longer than the start waits for it.
    SettingsPortalOptions slow = portal_value("uint32 1");
    slow.delay_ms = 3000;
    auto portal = SettingsPortal::start(*desktop, slow);
    ASSERT_TRUE(portal);
    service->set_page("/", scheme_page());
    start_app();
    const std::optional<bool> at_load = dark_at_load();
    ASSERT_TRUE(at_load) << app->stderr_text();
    // Dark at the load when the page came later than the answer, else by a change.
    if (!*at_load) {
        EXPECT_TRUE(wait_for_report({{"type", "scheme"}, {"at", "change"}, {"dark", true}}))
            << app->stderr_text();
    }
    EXPECT_EQ(changes(), *at_load ? std::vector<bool>{} : std::vector<bool>{true});
}

TEST_F(Look, APortalThatComesLaterIsFollowed) {
    service->set_page("/", scheme_page());
    start_app();
    ASSERT_EQ(dark_at_load(), false) << app->stderr_text();
    // As at login, when the program may start before the portal.
    auto portal = SettingsPortal::start(*desktop, portal_value("uint32 1"));
    ASSERT_TRUE(portal);
    EXPECT_TRUE(wait_for_report({{"type", "scheme"}, {"at", "change"}, {"dark", true}}))
        << app->stderr_text();
}

// The shell's own waiting page, shown while the service cannot be reached, in the dark look.
TEST_F(Look, TheWaitingPageIsDarkInTheDarkLook) {
    write_file(desktop->home() / ".config/com.dorvan.desktop/settings.ini",
               "[settings]\ncolor-scheme=dark\n");
    // Nothing listens on the service's port.
    const std::vector<std::string> env = app_environment();
    service.reset();
    app = desktop->launch({DORVAN_BINARY}, env);
    ASSERT_TRUE(app);
    auto window = main_window({}, kStartTimeout);
    ASSERT_TRUE(window) << app->stderr_text();
    ASSERT_TRUE(wait_until(
        [&] { return app->stderr_text().find("showing the waiting page") != std::string::npos; },
        kStartTimeout))
        << app->stderr_text();
    // The window's colours as the screen shows them: the page's dark background with its light
    // text, which only the page itself draws (before it paints, the view is the same dark).
    std::optional<std::string> colours;
    const bool dark = wait_until(
        [&] {
            colours = desktop->run_tool({"import", "-window", std::to_string(window->id), "-format",
                                         "%c", "histogram:info:-"});
            return colours && colours->find("srgb(30,30,30)") != std::string::npos &&
                   colours->find("srgb(227,225,222)") != std::string::npos;
        },
        kStepTimeout);
    EXPECT_TRUE(dark) << colours.value_or("(no picture)");
}

}  // namespace
}  // namespace dorvan::test
