/*
 * Builds the preferences window as two rows of callbacks over the shared settings store. Each row
 * reads its value from the store as an int, and a change arrives as an int that is applied to the
 * shell first and then stored. For the look, that int is a position in kSchemes.
 */
#include "preferences/preferences_window.hpp"

#include "webshell/log.hpp"
#include "webshell/shell.hpp"

namespace dorvan {
namespace {

// The choices of "Görünüm", in the order the window lists them.
constexpr ColorScheme kSchemes[] = {ColorScheme::System, ColorScheme::Light, ColorScheme::Dark};

int scheme_index(ColorScheme scheme) {
    for (int i = 0; i < 3; ++i) {
        if (kSchemes[i] == scheme) return i;
    }
    // A scheme that is not in the list is shown as the first choice, System.
    return 0;
}

}  // namespace

webshell::ColorScheme shell_color_scheme(ColorScheme scheme) {
    switch (scheme) {
        case ColorScheme::Light:
            return webshell::ColorScheme::Light;
        case ColorScheme::Dark:
            return webshell::ColorScheme::Dark;
        case ColorScheme::System:
            break;
    }
    return webshell::ColorScheme::System;
}

webshell::PreferencesWindow preferences_window(std::shared_ptr<SettingsStore> settings) {
    webshell::PreferencesWindow window;
    window.title = kPreferencesTitle;

    webshell::PreferenceRow login;
    login.label = kStartAtLoginLabel;
    // The lambdas hold the shared_ptr by value, so the store lives as long as the rows do.
    login.value = [settings] { return settings->current().start_at_login ? 1 : 0; };
    login.changed = [settings](const webshell::ShellHandle& shell, int value) {
        const bool on = value != 0;
        webshell::log::warn_if_failed("starting at login is not changed",
                                      shell->set_start_at_login(on));
        // Runs even when the shell refused the change; each failure gets its own warning.
        webshell::log::warn_if_failed("the setting to start at login is not kept",
                                      settings->set_start_at_login(on));
    };
    window.rows.push_back(std::move(login));

    webshell::PreferenceRow look;
    look.label = kColorSchemeLabel;
    // Must keep the order and length of kSchemes: picking "Koyu" gives 2, and kSchemes[2] is Dark.
    look.choices = {"Sistem", "Açık", "Koyu"};
    look.value = [settings] { return scheme_index(settings->current().color_scheme); };
    look.changed = [settings](const webshell::ShellHandle& shell, int value) {
        // Guards the array access below: -1 or 3 would read outside kSchemes.
        if (value < 0 || value >= 3) return;
        const ColorScheme scheme = kSchemes[value];
        shell->set_color_scheme(shell_color_scheme(scheme));
        webshell::log::warn_if_failed("the look is not kept for the next start",
                                      settings->set_color_scheme(scheme));
    };
    window.rows.push_back(std::move(look));
    return window;
}

}  // namespace dorvan
