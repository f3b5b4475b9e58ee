/*
 * Sorts a GError by its domain first and its code second, as a code has meaning only within its
 * domain.
 */
#include "webshell/gtk/view/network_failure.hpp"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace webshell::gtk {

bool is_network_failure(const GError* error) {
    if (error == nullptr) return false;
    // Every resolver error counts, whatever its code.
    if (error->domain == G_RESOLVER_ERROR) return true;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_CONNECTION_REFUSED:
            case G_IO_ERROR_CONNECTION_CLOSED:  // reset by the peer; also a broken pipe
            case G_IO_ERROR_NOT_CONNECTED:
            case G_IO_ERROR_HOST_NOT_FOUND:
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_NETWORK_UNREACHABLE:
            case G_IO_ERROR_TIMED_OUT:
            case G_IO_ERROR_PROXY_FAILED:
            case G_IO_ERROR_PROXY_NOT_ALLOWED:
                return true;
            default:
                // A GIO error outside the list is decided here and never reaches the WebKit check
                // below.
                return false;
        }
    }
    // Both must match: other domains may use the same number.
    return error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_TRANSPORT;
}

}  // namespace webshell::gtk
