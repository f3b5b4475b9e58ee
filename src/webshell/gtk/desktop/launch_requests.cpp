/*
 * Declares the launch flags to GApplication and turns the options it parsed into a LaunchRequest.
 * The option names are the only link between the two functions, so they must match.
 */
#include "webshell/gtk/desktop/launch_requests.hpp"

namespace webshell::gtk {

void add_launch_options(GApplication* app, bool with_preferences) {
    g_application_add_main_option(app, "hidden", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                  "Start without showing the window when a tray shows the icon",
                                  nullptr);
    if (with_preferences) {
        g_application_add_main_option(app, "preferences", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                      "Open the preferences window", nullptr);
    }
}

LaunchRequest launch_request_of(GVariantDict* options) {
    LaunchRequest request;
    // Presence is the value: an option without an argument enters the dictionary only when given.
    request.hidden = g_variant_dict_contains(options, "hidden") != FALSE;
    request.preferences = g_variant_dict_contains(options, "preferences") != FALSE;
    return request;
}

}  // namespace webshell::gtk
