// Listens on a test desktop's session bus as a dock or task manager does for the count and
// progress of applications: every com.canonical.Unity.LauncherEntry Update signal, from any
// sender. Prints "ready" once the bus delivers them to it, then one JSON object a line for each:
//   {"app_uri":..,"path":..,"count":..,"count-visible":..,"progress":..,"progress-visible":..}
// with the properties that the signal carries (others are left out).
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

void on_update(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
               GVariant* parameters, gpointer) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv})"))) return;
    const gchar* app_uri = nullptr;
    GVariant* properties = nullptr;
    g_variant_get(parameters, "(&s@a{sv})", &app_uri, &properties);
    json line{{"app_uri", app_uri}, {"path", path}};
    gint64 count = 0;
    gboolean flag = FALSE;
    gdouble progress = 0;
    if (g_variant_lookup(properties, "count", "x", &count)) line["count"] = count;
    if (g_variant_lookup(properties, "count-visible", "b", &flag)) line["count-visible"] = !!flag;
    if (g_variant_lookup(properties, "progress", "d", &progress)) line["progress"] = progress;
    if (g_variant_lookup(properties, "progress-visible", "b", &flag)) {
        line["progress-visible"] = !!flag;
    }
    g_variant_unref(properties);
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
}

}  // namespace

int main() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "launcher listener (test): %s\n", error->message);
        return 2;
    }
    g_dbus_connection_signal_subscribe(bus, nullptr, "com.canonical.Unity.LauncherEntry", "Update",
                                       nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_update,
                                       nullptr, nullptr);
    // The match rule goes out before this call, and the bus answers in order: once it answers,
    // signals reach this listener.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
        nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (reply == nullptr) {
        std::fprintf(stderr, "launcher listener (test): %s\n", error->message);
        return 2;
    }
    g_variant_unref(reply);
    std::printf("ready\n");
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
