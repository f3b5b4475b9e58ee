// The user's settings: what they are, their defaults, and how the settings file spells them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/key_file.hpp"

namespace dorvan {

enum class ColorScheme { System, Light, Dark };

struct Settings {
    bool start_at_login = false;
    ColorScheme color_scheme = ColorScheme::System;
    // The main window's zoom, as the user last set it.
    double zoom_level = 1.0;
    bool operator==(const Settings&) const = default;
};

// The file's one group, and its keys: "start-at-login", "color-scheme", "zoom-level".
inline constexpr std::string_view kSettingsGroup = "settings";
enum class SettingKey { StartAtLogin, ColorScheme, ZoomLevel };
std::string_view key_name(SettingKey key);

struct SettingsRead {
    Settings settings;
    // Keys whose value was not understood, in the order above; they got their defaults.
    std::vector<std::string> invalid_keys;
};

// The settings a key file holds. A missing key gets its default, and so does one with a value
// that is not understood: "true"/"false" (or "1"/"0", as GLib reads booleans),
// "system"/"light"/"dark", and a zoom level that is a finite number above zero (a window
// clamps it to its zoom steps). The last entry of a key wins.
SettingsRead settings_from(const KeyFile& file);

// Sets one key of the file to its value in `settings`; the rest of the file stays as it was.
void put_setting(KeyFile& file, SettingKey key, const Settings& settings);

// Whether a zoom level can be kept: finite and above zero.
bool is_keepable_zoom_level(double level);

}  // namespace dorvan
