// The preferences window's rows as the program describes them: texts, values read from the
// settings, and a change reaching both the shell and the settings.
#include <gtest/gtest.h>

#include "fake_shell.hpp"
#include "preferences/preferences_window.hpp"

namespace dorvan::test {
namespace {

// Each row offers a value() that reads the settings and a changed() that writes them and calls the
// shell. The test drives both rows through these functions and compares the shell's recorded calls
// with what the settings then hold.
TEST(PreferencesWindow, RowsShowTheSettingsAndAChangeGoesToTheShellAndTheSettings) {
    auto settings = std::make_shared<SettingsStore>(std::nullopt);
    auto shell = std::make_shared<FakeShell>();
    const webshell::PreferencesWindow window = preferences_window(settings);
    EXPECT_EQ(window.title, "Tercihler");
    ASSERT_EQ(window.rows.size(), 2u);
    const auto& login = window.rows[0];
    const auto& look = window.rows[1];
    EXPECT_EQ(login.label, "Oturum açıldığında başlat");
    EXPECT_TRUE(login.choices.empty()) << "a switch";
    EXPECT_EQ(look.label, "Görünüm");
    EXPECT_EQ(look.choices, (std::vector<std::string>{"Sistem", "Açık", "Koyu"}));
    // A value is an index into the row's choices, or 0 and 1 for a switch. Both rows start at 0,
    // which for the look means "Sistem".
    EXPECT_EQ(login.value(), 0);
    EXPECT_EQ(look.value(), 0);

    login.changed(shell, 1);
    EXPECT_TRUE(settings->current().start_at_login);
    EXPECT_EQ(login.value(), 1);

    struct Case {
        int choice;
        ColorScheme kept;
        webshell::ColorScheme shown;
    };
    // The order 2, 1, 0 makes each step a real change, as the row starts at 0, and leaves System
    // as the final state for the checks below.
    for (const Case& c : {Case{2, ColorScheme::Dark, webshell::ColorScheme::Dark},
                          Case{1, ColorScheme::Light, webshell::ColorScheme::Light},
                          Case{0, ColorScheme::System, webshell::ColorScheme::System}}) {
        look.changed(shell, c.choice);
        EXPECT_EQ(settings->current().color_scheme, c.kept) << c.choice;
        EXPECT_EQ(look.value(), c.choice);
        EXPECT_EQ(shell->calls().back(),
                  "color-scheme " + std::to_string(static_cast<int>(c.shown)));
    }
    // Not one of the choices: nothing changes.
    const std::size_t calls = shell->calls().size();
    // The three choices have indexes 0 to 2, so 3 and -1 lie just outside on either side.
    look.changed(shell, 3);
    look.changed(shell, -1);
    EXPECT_EQ(shell->calls().size(), calls);
    EXPECT_EQ(settings->current().color_scheme, ColorScheme::System);

    // One call for each accepted change, in order, and none for the two bad indexes.
    EXPECT_EQ(shell->calls(), (std::vector<std::string>{"start-at-login 1", "color-scheme 2",
                                                        "color-scheme 1", "color-scheme 0"}));
}

}  // namespace
}  // namespace dorvan::test
