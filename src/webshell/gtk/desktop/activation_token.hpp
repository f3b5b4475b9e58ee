// The desktop's permission to hand focus to what the user's action starts (a file manager showing
// a saved file, the browser opening a link), and the one a launcher gives this program.
#pragma once

#include <string>

namespace webshell::gtk {

// A token for a program about to be started or asked over D-Bus: an xdg-activation token on
// Wayland (only while one of the program's windows is active; the compositor would refuse
// another), a startup id carrying the time of the user's last action on X11 ("_TIME<time>").
// Empty when there is none. Any thread, GTK started.
std::string activation_token();

// The environment of a program started with this token: DESKTOP_STARTUP_ID for X11 and GTK 3,
// XDG_ACTIVATION_TOKEN for Wayland toolkits. Null-terminated, for g_spawn; free with g_strfreev.
char** environment_with_token(const std::string& token);

// Launchers on Wayland pass their token in XDG_ACTIVATION_TOKEN, which GTK 3 does not read (it
// reads DESKTOP_STARTUP_ID, when its library is loaded). Kept here, out of the environment, at the
// start of main; the application passes it on to the running instance (launch_application.hpp).
void keep_launch_activation_token();
// The kept token; empty when the launcher gave none or gave DESKTOP_STARTUP_ID, which GTK passes.
const std::string& launch_activation_token();

}  // namespace webshell::gtk
