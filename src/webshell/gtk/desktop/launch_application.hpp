// The GtkApplication of the program, which also hands a Wayland launcher's activation token to
// the running instance when a second launch brings its window back: GTK 3 passes only
// DESKTOP_STARTUP_ID, and the window it presents takes the token from there. On the running
// instance's side, the platform data a second launch sends is cleaned before GTK reads it
// (platform_data.hpp).
#pragma once

#include <gtk/gtk.h>

namespace webshell::gtk {

// A new reference.
GtkApplication* launch_application_new(const char* application_id, GApplicationFlags flags);

}  // namespace webshell::gtk
