// The shell's messages through GLib's structured logging: to the journal when standard error is
// the journal's, else to standard error; debug messages only with G_MESSAGES_DEBUG naming the
// domain (or "all").
#pragma once

#include <string>

namespace webshell::gtk {

// Sends every webshell::log message under this domain from now on.
void log_through_glib(std::string domain);

}  // namespace webshell::gtk
