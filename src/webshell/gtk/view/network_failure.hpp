// Which failed loads are for want of a connection, as WebKit reports them: the errors of the
// network stack it runs on (GIO's, the resolver's) and its own transport failure.
#pragma once

#include <glib.h>

namespace webshell::gtk {

// No connection, a name not found, a connection refused, reset or timed out. Not a certificate
// error, a cancelled or interrupted load, a file that is not there, or an unknown scheme.
bool is_network_failure(const GError* error);

}  // namespace webshell::gtk
