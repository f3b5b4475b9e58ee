// Stands in for a file manager on a test desktop: owns org.freedesktop.FileManager1 on the session
// bus, answers its methods and opens nothing. Prints "ready" once it owns the name, then one line
// for each ShowItems call: the monotonic time in milliseconds, a space, and the call's startup id
// followed by its addresses, as one JSON array (support/rig/arg_log.hpp).
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/rig/arg_log.hpp"

namespace {

constexpr const char* kName = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";
constexpr const char* kXml = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders">
      <arg name="URIs" type="as" direction="in"/><arg name="StartupId" type="s" direction="in"/>
    </method>
    <method name="ShowItems">
      <arg name="URIs" type="as" direction="in"/><arg name="StartupId" type="s" direction="in"/>
    </method>
    <method name="ShowItemProperties">
      <arg name="URIs" type="as" direction="in"/><arg name="StartupId" type="s" direction="in"/>
    </method>
  </interface>
</node>)";

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    if (g_strcmp0(method, "ShowItems") == 0) {
        GVariantIter* iter = nullptr;
        const gchar* startup_id = nullptr;
        g_variant_get(parameters, "(as&s)", &iter, &startup_id);
        std::vector<std::string> uris{startup_id};
        const gchar* uri = nullptr;
        while (g_variant_iter_next(iter, "&s", &uri)) uris.emplace_back(uri);
        g_variant_iter_free(iter);
        say(std::to_string(g_get_monotonic_time() / 1000) + " " +
            dorvan::test::encode_arg_line(uris));
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kVTable = {on_method, nullptr, nullptr, {}};

void on_bus(GDBusConnection* connection, const gchar*, gpointer) {
    GError* error = nullptr;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, &error);
    if (info == nullptr ||
        g_dbus_connection_register_object(connection, kPath, info->interfaces[0], &kVTable, nullptr,
                                          nullptr, &error) == 0) {
        std::fprintf(stderr, "file manager (test): %s\n",
                     error != nullptr ? error->message : "no interface");
        std::exit(2);
    }
    g_dbus_node_info_unref(info);
}

void on_name_acquired(GDBusConnection*, const gchar*, gpointer) {
    say("ready");
}

void on_name_lost(GDBusConnection*, const gchar*, gpointer) {
    std::fprintf(stderr, "file manager (test): cannot own %s\n", kName);
    std::exit(2);
}

}  // namespace

int main() {
    g_bus_own_name(G_BUS_TYPE_SESSION, kName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_bus,
                   on_name_acquired, on_name_lost, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
