#include "webshell/gtk/desktop/activation_token.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "webshell/gtk/glib/glib_raii.hpp"
#include "webshell/gtk/glib/main_thread.hpp"

namespace webshell::gtk {
namespace {

// The first of the program's toplevels for which `pick` gives a value, or that value's zero.
template <typename T, typename Pick>
T first_of_toplevels(Pick pick) {
    GList* toplevels = gtk_window_list_toplevels();
    T found{};
    for (GList* item = toplevels; item != nullptr && !found; item = item->next) {
        found = pick(GTK_WINDOW(item->data));
    }
    g_list_free(toplevels);
    return found;
}

// A launch token kept from the environment the program started with.
std::string& launcher_token() {
    static std::string token;
    return token;
}

guint32 x11_action_time(GdkDisplay* display) {
    // The server's time of the user's last key or button press in the program: what the window
    // manager compares against to decide that focus may move.
    const guint32 time = gdk_x11_display_get_user_time(display);
    if (time != 0) return time;
    // No action seen yet (an export the page started by itself): the server's time now.
    return first_of_toplevels<guint32>([](GtkWindow* toplevel) -> guint32 {
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(toplevel));
        return window != nullptr && GDK_IS_X11_WINDOW(window) ? gdk_x11_get_server_time(window) : 0;
    });
}

std::string token_on_main() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return {};
    if (GDK_IS_X11_DISPLAY(display)) {
        const guint32 time = x11_action_time(display);
        return time != 0 ? "_TIME" + std::to_string(time) : std::string();
    }
    const bool active = first_of_toplevels<bool>(
        [](GtkWindow* toplevel) -> bool { return gtk_window_is_active(toplevel); });
    if (!active) return {};
    GObjectPtr<GdkAppLaunchContext> launch(gdk_display_get_app_launch_context(display));
    // GLib 2.74 wants an application; the token does not depend on which.
    GObjectPtr<GAppInfo> info(
        g_app_info_create_from_commandline("xdg-open", nullptr, G_APP_INFO_CREATE_NONE, nullptr));
    if (!info) return {};
    GCharPtr token(g_app_launch_context_get_startup_notify_id(G_APP_LAUNCH_CONTEXT(launch.get()),
                                                              info.get(), nullptr));
    return token ? token.get() : std::string();
}

}  // namespace

std::string activation_token() {
    // GDK is the main thread's; outside opens may be asked for from any thread.
    return call_on_main<std::string>(token_on_main).value_or(std::string());
}

char** environment_with_token(const std::string& token) {
    char** environment = g_get_environ();
    if (token.empty()) {
        environment = g_environ_unsetenv(environment, "DESKTOP_STARTUP_ID");
        return g_environ_unsetenv(environment, "XDG_ACTIVATION_TOKEN");
    }
    environment = g_environ_setenv(environment, "DESKTOP_STARTUP_ID", token.c_str(), TRUE);
    return g_environ_setenv(environment, "XDG_ACTIVATION_TOKEN", token.c_str(), TRUE);
}

void keep_launch_activation_token() {
    const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
    const char* startup_id = std::getenv("DESKTOP_STARTUP_ID");
    if (token != nullptr && *token != '\0' && (startup_id == nullptr || *startup_id == '\0')) {
        launcher_token() = token;
    }
    // Programs this one starts must not reuse it.
    unsetenv("XDG_ACTIVATION_TOKEN");
}

const std::string& launch_activation_token() {
    return launcher_token();
}

}  // namespace webshell::gtk
