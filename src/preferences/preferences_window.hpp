// The preferences the user sets in the program: starting at login, and the look.
#pragma once

#include <memory>

#include "config/settings_store.hpp"
#include "webshell/appearance.hpp"
#include "webshell/preferences.hpp"

namespace dorvan {

inline constexpr const char* kPreferencesTitle = "Tercihler";
inline constexpr const char* kStartAtLoginLabel = "Oturum açıldığında başlat";
inline constexpr const char* kColorSchemeLabel = "Görünüm";

// The window's rows: the switch "Oturum açıldığında başlat" and the choice "Görünüm" ("Sistem",
// "Açık", "Koyu"). A change goes to the shell at once and is kept in the settings; one that
// cannot be written is warned about and holds for this run.
webshell::PreferencesWindow preferences_window(std::shared_ptr<SettingsStore> settings);

webshell::ColorScheme shell_color_scheme(ColorScheme scheme);

}  // namespace dorvan
