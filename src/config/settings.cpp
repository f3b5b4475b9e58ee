/*
 * Translates between the text of a settings file and typed settings, one key at a time. When
 * reading, read_key hands a key's text to a parser that returns nothing for text it does not know,
 * and the default then stays. When writing, put_setting spells the value in a form the same parser
 * accepts. Both directions take the key's spelling from key_name, so they cannot drift apart.
 */
#include "config/settings.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

namespace dorvan {
namespace {

std::optional<bool> boolean_from(std::string_view text) {
    // The match is exact, so "True" or "yes" ends up among the invalid keys.
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    return std::nullopt;
}

std::optional<ColorScheme> color_scheme_from(std::string_view text) {
    if (text == "system") return ColorScheme::System;
    if (text == "light") return ColorScheme::Light;
    if (text == "dark") return ColorScheme::Dark;
    return std::nullopt;
}

// A number in the C locale's form, as GLib writes doubles; "inf" and "nan" are no level.
std::optional<double> zoom_level_from(std::string_view text) {
    double level = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, level);
    // from_chars stops at the first character it cannot use and still reports success: "1.5x"
    // gives 1.5 with stop before end, which is refused here. It also accepts "inf" and "nan", so
    // the level itself is checked last.
    if (error != std::errc() || stop != end || !is_keepable_zoom_level(level)) return std::nullopt;
    return level;
}

std::string text_of(ColorScheme scheme) {
    switch (scheme) {
        case ColorScheme::Light:
            return "light";
        case ColorScheme::Dark:
            return "dark";
        case ColorScheme::System:
            break;
    }
    return "system";
}

// The shortest text that reads back as the same number: 1.1 is "1.1", not "1.1000000000000001".
std::string text_of_zoom_level(double level) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, level);
    // to_chars writes no terminating zero, so the string is built from the range up to end.
    return error == std::errc() ? std::string(buffer, end) : std::string("1");
}

// Reads one key into `value`: left at its default when missing, and noted when not understood.
template <class T, class Parse>
void read_key(const KeyFile& file, SettingKey key, Parse parse, T& value,
              std::vector<std::string>& invalid_keys) {
    auto text = key_file_value(file, kSettingsGroup, key_name(key));
    if (!text) return;
    // Blanks after a value are kept in the file, but mean nothing here.
    while (!text->empty() && std::isspace(static_cast<unsigned char>(text->back()))) {
        text->pop_back();
    }
    if (auto parsed = parse(*text)) {
        value = *parsed;
    } else {
        invalid_keys.emplace_back(key_name(key));
    }
}

}  // namespace

std::string_view key_name(SettingKey key) {
    switch (key) {
        case SettingKey::StartAtLogin:
            return "start-at-login";
        case SettingKey::ColorScheme:
            return "color-scheme";
        case SettingKey::ZoomLevel:
            break;
    }
    return "zoom-level";
}

bool is_keepable_zoom_level(double level) {
    // NaN and both infinities fail the first test, zero and negative levels the second.
    return std::isfinite(level) && level > 0;
}

SettingsRead settings_from(const KeyFile& file) {
    SettingsRead read;
    // The order of these calls is the order of invalid_keys, which the header promises.
    read_key(file, SettingKey::StartAtLogin, boolean_from, read.settings.start_at_login,
             read.invalid_keys);
    read_key(file, SettingKey::ColorScheme, color_scheme_from, read.settings.color_scheme,
             read.invalid_keys);
    read_key(file, SettingKey::ZoomLevel, zoom_level_from, read.settings.zoom_level,
             read.invalid_keys);
    return read;
}

void put_setting(KeyFile& file, SettingKey key, const Settings& settings) {
    std::string text;
    switch (key) {
        case SettingKey::StartAtLogin:
            text = settings.start_at_login ? "true" : "false";
            break;
        case SettingKey::ColorScheme:
            text = text_of(settings.color_scheme);
            break;
        case SettingKey::ZoomLevel:
            text = text_of_zoom_level(settings.zoom_level);
            break;
    }
    set_key_file_value(file, kSettingsGroup, key_name(key), text);
}

}  // namespace dorvan
