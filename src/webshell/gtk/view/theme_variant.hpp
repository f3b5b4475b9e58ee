// The look as GTK 3 and WebKitGTK read it, both from GtkSettings: the theme's dark variant
// (gtk-application-prefer-dark-theme), and a theme whose name ends in "-dark" or "-Dark" (or a
// GTK_THEME ending in ":dark"), which is dark whatever the variant. WebKitGTK 2.50 gives pages
// prefers-color-scheme: dark on any of these, and a change event when one of them changes.
// Main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <utility>

namespace webshell::gtk {

enum class Variant {
    Dark,
    // Light also where the desktop's theme is a dark one by name.
    Light,
    // As the desktop's GTK settings have it (its settings.ini, its theme).
    Desktop,
};

// GtkSettings is the whole program's: one of these in a program.
class ThemeVariant {
  public:
    void show(Variant variant);

  private:
    // The desktop's own dark preference, from before this first changed it.
    std::optional<bool> desktop_prefers_dark_;
    // The desktop's dark theme while its light form stands in for it: {desktop's, light form}.
    std::optional<std::pair<std::string, std::string>> replaced_theme_;
};

// Whether pages see prefers-color-scheme: dark, as the engine decides it.
bool pages_see_dark();

// The view is painted in the look's background until its first document has loaded, so that a
// dark window does not flash white before its page paints; then in the engine's own white, as
// pages without a background of their own expect (their text would be black on dark).
void paint_until_first_load(WebKitWebView* view);

}  // namespace webshell::gtk
