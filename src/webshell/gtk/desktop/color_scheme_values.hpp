// What the desktop portal says about its colour scheme, read from D-Bus values that any peer on
// the session bus may send: the answers of org.freedesktop.portal.Settings' ReadOne and Read for
// org.freedesktop.appearance color-scheme, and its SettingChanged signal.
#pragma once

#include <glib.h>

#include <optional>

namespace webshell::gtk {

// The portal's values, in its order: 0, 1 and 2.
enum class DesktopScheme { NoPreference, Dark, Light };

inline constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
inline constexpr const char* kColorSchemeKey = "color-scheme";

// "dark", "light" or "no preference", for the log.
const char* name_of(DesktopScheme scheme);

// ReadOne answers (v) holding a u. Read, which portals had before ReadOne, answers (v) holding a
// v holding the u; a single v is taken from it as well. Nothing for any other type, nor for a
// number the portal does not define.
std::optional<DesktopScheme> read_read_one_answer(GVariant* answer);
std::optional<DesktopScheme> read_read_answer(GVariant* answer);

// SettingChanged (ssv) of org.freedesktop.appearance color-scheme with a u the portal defines;
// nothing for any other namespace, key, type or number.
std::optional<DesktopScheme> read_setting_changed(GVariant* parameters);

}  // namespace webshell::gtk
