// A stand-in tray host for the end-to-end tests: owns org.kde.StatusNotifierWatcher on the session
// bus, as a desktop panel does, so that tray items export themselves there. It draws nothing.
//
// Prints "ready" once it owns the name, then one line for each change:
//   "registered <bus name><object path>" and "unregistered <bus name><object path>".
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// GDBus checks incoming calls against this description before `on_method` runs. Both methods take
// one string, which is why the handler can unpack the argument before it looks at the method name.
constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

struct Item {
    std::string bus_name;
    std::string entry;  // bus name followed by object path
    guint watch = 0;
};

// Shared by the callbacks below, which get no user data. They run on the main loop's thread, so
// there is no locking.
struct Host {
    GDBusConnection* connection = nullptr;
    std::vector<Item> items;
};

Host host;

// Output to a pipe is block buffered, so without the flush a test waiting for a line would not see
// it in time.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The null destination broadcasts the signal to whoever subscribed. A floating `args` is consumed.
void emit(const char* signal, GVariant* args) {
    g_dbus_connection_emit_signal(host.connection, nullptr, kWatcherPath, kWatcherName, signal,
                                  args, nullptr);
}

// One bus name can have several items, so the whole list is walked and each match is removed with
// its own watch.
void on_item_vanished(GDBusConnection*, const gchar* name, gpointer) {
    for (auto it = host.items.begin(); it != host.items.end();) {
        if (it->bus_name != name) {
            ++it;
            continue;
        }
        // Copied because the erase destroys the item while its text is still needed for the signal
        // and the log line.
        const std::string entry = it->entry;
        g_bus_unwatch_name(it->watch);
        it = host.items.erase(it);
        emit("StatusNotifierItemUnregistered", g_variant_new("(s)", entry.c_str()));
        say("unregistered " + entry);
    }
}

// Items pass either their object path (the sender is the bus name) or a bus name (the object is
// at the usual path).
void register_item(const gchar* sender, const std::string& service) {
    Item item;
    // With sender ":1.9", "/Tray" becomes ":1.9/Tray"; a service "org.example.App" becomes
    // "org.example.App/StatusNotifierItem".
    if (!service.empty() && service.front() == '/') {
        item.bus_name = sender;
        item.entry = sender + service;
    } else {
        item.bus_name = service;
        item.entry = service + "/StatusNotifierItem";
    }
    for (const auto& known : host.items) {
        // Repeating a registration is silent: no second watch, signal or log line.
        if (known.entry == item.entry) return;
    }
    // GDBus also reports a name that has no owner when the watch starts as vanished. That callback
    // comes later from the main loop, when the item is already in the list, so such an item is
    // registered and then removed.
    item.watch = g_bus_watch_name_on_connection(host.connection, item.bus_name.c_str(),
                                                G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                on_item_vanished, nullptr, nullptr);
    host.items.push_back(item);
    emit("StatusNotifierItemRegistered", g_variant_new("(s)", item.entry.c_str()));
    say("registered " + item.entry);
}

void on_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
               const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
               gpointer) {
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) register_item(sender, service);
    // Both methods get an empty reply; registering a host changes nothing here. For an item, the
    // signal is emitted before this reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* property, GError** error, gpointer) {
    // Built from the list at each read, so a client sees the current items in registration order.
    if (g_strcmp0(property, "RegisteredStatusNotifierItems") == 0) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
        for (const auto& item : host.items)
            g_variant_builder_add(&builder, "s", item.entry.c_str());
        return g_variant_builder_end(&builder);
    }
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
        return g_variant_new_boolean(TRUE);
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

// There is no property setter because the interface declares its properties read-only.
const GDBusInterfaceVTable kVTable = {on_method, on_get_property, nullptr, {}};

// GDBus calls this before it requests the name, so the object is already exported when clients see
// the watcher appear.
void on_bus(GDBusConnection* connection, const gchar*, gpointer) {
    host.connection = connection;
    GError* error = nullptr;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, &error);
    if (info == nullptr ||
        g_dbus_connection_register_object(connection, kWatcherPath, info->interfaces[0], &kVTable,
                                          nullptr, nullptr, &error) == 0) {
        std::fprintf(stderr, "tray host: %s\n", error != nullptr ? error->message : "no interface");
        std::exit(2);
    }
    // The registration keeps its own reference to the interface description, so the node can be
    // released.
    g_dbus_node_info_unref(info);
}

// The object is exported and the name owned by now, so whoever reads "ready" can start making
// calls.
void on_name_acquired(GDBusConnection*, const gchar*, gpointer) {
    emit("StatusNotifierHostRegistered", nullptr);
    say("ready");
}

// Also reached when the bus connection cannot be made or is closed later, not just when another
// process owns the name.
void on_name_lost(GDBusConnection*, const gchar*, gpointer) {
    std::fprintf(stderr, "tray host: cannot own %s\n", kWatcherName);
    std::exit(2);
}

}  // namespace

int main() {
    // Without queueing, a name that is already taken fails at once instead of leaving the program
    // waiting behind its owner.
    g_bus_own_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_bus,
                   on_name_acquired, on_name_lost, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Nothing quits this loop; the process ends through std::exit in a callback or from outside.
    g_main_loop_run(loop);
    return 0;
}
