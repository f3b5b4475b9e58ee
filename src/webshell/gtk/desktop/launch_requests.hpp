// What a launch asks for on its command line: `--hidden` (start in the tray, the window not
// shown) and `--preferences` (open the preferences window). A launch while the program runs
// hands its request to the running instance and ends with status 0.
#pragma once

#include <gio/gio.h>

namespace webshell::gtk {

struct LaunchRequest {
    bool hidden = false;
    bool preferences = false;
};

// The application action a `--preferences` launch activates in the running instance.
inline constexpr const char* kPreferencesAction = "preferences";

// Registers the options, for GApplication to parse and list in --help.
void add_launch_options(GApplication* app, bool with_preferences);

LaunchRequest launch_request_of(GVariantDict* options);

}  // namespace webshell::gtk
