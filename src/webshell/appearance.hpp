// The look of the program's windows and pages.
#pragma once

namespace webshell {

// System: light or dark as the desktop says, and again whenever the desktop changes it (light
// where the desktop says nothing). Light and Dark: the user's own choice, whatever the desktop
// says. Pages see it as their prefers-color-scheme.
enum class ColorScheme { System, Light, Dark };

}  // namespace webshell
