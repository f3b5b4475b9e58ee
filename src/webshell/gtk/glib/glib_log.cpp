#include "webshell/gtk/glib/glib_log.hpp"

#include <glib.h>

#include <memory>

#include "webshell/log.hpp"

namespace webshell::gtk {

void log_through_glib(std::string domain) {
    auto owned = std::make_shared<const std::string>(std::move(domain));
    log::set_sink([owned](log::Level level, std::string_view message) {
        const bool warning = level == log::Level::Warning;
        // GLib's writers read the message up to its NUL, whatever length the field gives.
        const std::string text(message);
        const GLogField fields[] = {
            {"GLIB_DOMAIN", owned->c_str(), -1},
            // syslog priorities, as g_log_structured() sets them.
            {"PRIORITY", warning ? "4" : "7", -1},
            {"MESSAGE", text.c_str(), -1},
        };
        g_log_structured_array(warning ? G_LOG_LEVEL_WARNING : G_LOG_LEVEL_DEBUG, fields,
                               G_N_ELEMENTS(fields));
    });
}

}  // namespace webshell::gtk
