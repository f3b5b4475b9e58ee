// The platform data a second launch hands the running instance over the session bus, where any
// peer may send it. GTK gives the startup id or activation token found there to the display
// server, so only one that looks like a real one gets that far.
#pragma once

#include <glib.h>

#include <cstddef>

#include "webshell/gtk/glib/glib_raii.hpp"

namespace webshell::gtk {

// An X11 startup id or an xdg-activation token is short printable ASCII.
inline constexpr std::size_t kMaxStartupToken = 256;

// A copy of the platform data (a{sv}) without the "desktop-startup-id" and "activation-token"
// entries whose value is not a string of printable ASCII of at most kMaxStartupToken bytes;
// every other entry stays as it is, in its place. Anything but a{sv} gives an empty a{sv}.
GVariantPtr cleaned_platform_data(GVariant* platform_data);

}  // namespace webshell::gtk
