// Stands in for the desktop's notification service on a test desktop. The first argument says
// which: "freedesktop" owns org.freedesktop.Notifications (as KDE Plasma and the notification
// daemons do), "gtk" owns org.gtk.Notifications (as GNOME Shell does), and "gtk-refusing" owns
// org.gtk.Notifications but refuses every notification, as GNOME Shell does for an application
// without an installed desktop entry. It shows nothing.
//
// Prints "ready" once it owns the name, then one JSON object a line for each call it gets, and
// for each signal it sends ({"signal":..,"id":..,"reason" or "action":..}):
//   {"call":"Notify","app_name":..,"replaces_id":..,"app_icon":..,"summary":..,"body":..,
//    "actions":[..],"hints":{name: printed value},"expire_timeout":..,"id":<the id answered>}
//   {"call":"CloseNotification","id":..}
//   {"call":"AddNotification","app":..,"id":..,"fields":{name: printed value}}
//   {"call":"RemoveNotification","app":..,"id":..}
//
// The test stands for the user through com.dorvan.Test.NotificationServer on the same object:
// Click(s id) clicks a notification, as the service would: ActionInvoked(id, "default") from
// org.freedesktop.Notifications (id: the number it answered), or for org.gtk.Notifications the
// application's default action through org.freedesktop.Application.ActivateAction, on the
// application's own object, with the action's target, as GNOME Shell does. Dismiss(s id) closes
// a freedesktop notification as a user would (NotificationClosed, reason 2).
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using nlohmann::json;

// GDBus checks incoming calls against this XML before on_method runs, and itself answers an
// unknown method or wrong argument types with an error. The format strings in on_fdo_call rely on
// that: an argument changed here needs the same change in its g_variant_get.
constexpr const char* kFdoXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

constexpr const char* kGtkXml = R"(<node>
  <interface name="org.gtk.Notifications">
    <method name="AddNotification">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/>
    </method>
    <method name="RemoveNotification">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
    </method>
  </interface>
</node>)";

constexpr const char* kTestXml = R"(<node>
  <interface name="com.dorvan.Test.NotificationServer">
    <method name="Click"><arg type="s" direction="in"/></method>
    <method name="Dismiss"><arg type="s" direction="in"/></method>
  </interface>
</node>)";

// State shared by the callbacks, which run from the main loop. main fills in kind, name and path
// before it asks for the bus name, on_bus sets bus, and the method handlers change the rest.
struct Server {
    std::string kind;
    std::string name;
    std::string path;
    GDBusConnection* bus = nullptr;
    // Starts at 1 because a replaces_id of 0 means that nothing is replaced, so 0 must not be
    // handed out as an id.
    std::uint32_t next_id = 1;
    // gtk: what a click activates, by notification id: application, action, printed target.
    struct GtkAction {
        std::string app;
        std::string action;
        // An owned reference, or null when the notification has no target. Copying the struct adds
        // no reference, so just one copy may count as the owner.
        GVariant* target = nullptr;
    };
    std::map<std::string, GtkAction> gtk_actions;
};

Server server;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Prints without type annotations: the string low becomes 'low', quotes included, and the uint32 7
// becomes plain 7.
std::string printed(GVariant* value) {
    gchar* text = g_variant_print(value, FALSE);
    std::string out = text;
    g_free(text);
    return out;
}

json printed_dict(GVariant* dict) {
    // An explicit object, so that an empty dictionary is dumped as {} and not as null.
    json out = json::object();
    GVariantIter iter;
    g_variant_iter_init(&iter, dict);
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        out[key] = printed(value);
        g_variant_unref(value);
    }
    return out;
}

// Recorded too: {"signal":<name>,"id":..,"reason" or "action":..}.
void emit(const char* signal, GVariant* parameters) {
    // Callers pass a fresh g_variant_new value, whose reference is floating. Sinking it makes it
    // ours, so that emitting the signal does not consume it and the unref at the end is the one
    // that releases it.
    g_variant_ref_sink(parameters);
    json line{{"signal", signal}};
    guint32 id = 0;
    // The signature tells the two signals apart: (uu) is NotificationClosed with a reason, and
    // otherwise it is ActionInvoked with an action key.
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        line["reason"] = reason;
    } else {
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        line["action"] = action;
    }
    line["id"] = id;
    say(line.dump());
    g_dbus_connection_emit_signal(server.bus, nullptr, server.path.c_str(), server.name.c_str(),
                                  signal, parameters, nullptr);
    g_variant_unref(parameters);
}

// Notify and CloseNotification are written to stdout before they are answered, so their line is
// out by the time the caller has its reply. The two queries leave no line.
void on_fdo_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (g_strcmp0(method, "Notify") == 0) {
        const gchar *app_name, *app_icon, *summary, *body;
        guint32 replaces_id = 0;
        gint32 timeout = 0;
        GVariant* actions = nullptr;
        GVariant* hints = nullptr;
        // The & strings point into parameters and are good only until the invocation is answered;
        // the @ values are new references, released below.
        g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app_name, &replaces_id, &app_icon,
                      &summary, &body, &actions, &hints, &timeout);
        // A replacement keeps the id it names and leaves the counter alone: Notify with
        // replaces_id 0, 0 and then 1 is answered 1, 2 and 1, and the next new one gets 3.
        const std::uint32_t id = replaces_id != 0 ? replaces_id : server.next_id++;
        json action_list = json::array();
        gsize n = 0;
        const gchar** strings = g_variant_get_strv(actions, &n);
        for (gsize i = 0; i < n; ++i) action_list.push_back(strings[i]);
        g_free(strings);
        say(json{{"call", "Notify"},
                 {"app_name", app_name},
                 {"replaces_id", replaces_id},
                 {"app_icon", app_icon},
                 {"summary", summary},
                 {"body", body},
                 {"actions", action_list},
                 {"hints", printed_dict(hints)},
                 {"expire_timeout", timeout},
                 {"id", id}}
                .dump());
        g_variant_unref(actions);
        g_variant_unref(hints);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (g_strcmp0(method, "CloseNotification") == 0) {
        guint32 id = 0;
        g_variant_get(parameters, "(u)", &id);
        say(json{{"call", "CloseNotification"}, {"id", id}}.dump());
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // The notification specification gives reason 3 to a close asked for by CloseNotification;
        // a dismissal by the user is 2, as in on_test_call.
        emit("NotificationClosed", g_variant_new("(uu)", id, 3u));
    } else if (g_strcmp0(method, "GetCapabilities") == 0) {
        const gchar* caps[] = {"actions", "body", "body-markup", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else {
        // GetServerInformation is what remains, since GDBus passes on just the methods in kFdoXml.
        // The strings are name, vendor, version and specification version.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "recorder", "dorvan-test", "1", "1.2"));
    }
}

void on_gtk_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (g_strcmp0(method, "AddNotification") == 0) {
        const gchar *app, *id;
        GVariant* fields = nullptr;
        g_variant_get(parameters, "(&s&s@a{sv})", &app, &id, &fields);
        say(json{
            {"call", "AddNotification"}, {"app", app}, {"id", id}, {"fields", printed_dict(fields)}}
                .dump());
        // The refusal comes after the call is recorded, so the log still has it, and before the
        // action is stored, so it cannot be clicked.
        if (server.kind == "gtk-refusing") {
            g_variant_unref(fields);
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.gtk.Notifications.InvalidApp", "no such application");
            return;
        }
        // name points into fields, so the action is copied before fields is released. Without a
        // default action the string stays empty, which click_gtk turns down.
        Server::GtkAction action{app, {}, nullptr};
        const gchar* name = nullptr;
        if (g_variant_lookup(fields, "default-action", "&s", &name)) action.action = name;
        action.target = g_variant_lookup_value(fields, "default-action-target", nullptr);
        // A later notification with the same id reuses the slot, so the target held there is
        // released first. The plain copy then hands the new target's reference to the map.
        auto& slot = server.gtk_actions[id];
        if (slot.target != nullptr) g_variant_unref(slot.target);
        slot = action;
        g_variant_unref(fields);
    } else {
        const gchar *app, *id;
        g_variant_get(parameters, "(&s&s)", &app, &id);
        say(json{{"call", "RemoveNotification"}, {"app", app}, {"id", id}}.dump());
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// As GNOME Shell does: org.freedesktop.Application.ActivateAction on /<app id with '/' for '.'>.
void click_gtk(const std::string& id, GDBusMethodInvocation* invocation) {
    auto found = server.gtk_actions.find(id);
    // An unknown id, a missing default action and an action without the "app." prefix all get the
    // same error.
    if (found == server.gtk_actions.end() || found->second.action.rfind("app.", 0) != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "com.dorvan.Test.Error",
                                                   "no such notification");
        return;
    }
    std::string path = "/" + found->second.app;
    // For example, org.example.My-App gives /org/example/My_App; a dash is not allowed in a D-Bus
    // object path.
    for (char& c : path) {
        if (c == '.') c = '/';
        if (c == '-') c = '_';
    }
    GVariantBuilder targets;
    g_variant_builder_init(&targets, G_VARIANT_TYPE("av"));
    // The array carries the target or stays empty. The builder takes its own reference, so the
    // stored one remains for another click.
    if (found->second.target != nullptr) {
        g_variant_builder_add(&targets, "v", found->second.target);
    }
    GVariantBuilder platform;
    g_variant_builder_init(&platform, G_VARIANT_TYPE("a{sv}"));
    GError* error = nullptr;
    // Blocks for up to 10 seconds until the application answers. The main loop does not run
    // meanwhile, so no handler can change gtk_actions and found stays valid. g_variant_new
    // consumes both builders, and the + 4 skips the prefix: app.open is sent as open.
    GVariant* reply = g_dbus_connection_call_sync(
        server.bus, found->second.app.c_str(), path.c_str(), "org.freedesktop.Application",
        "ActivateAction",
        g_variant_new("(sava{sv})", found->second.action.c_str() + 4, &targets, &platform), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (reply == nullptr) {
        g_dbus_method_invocation_return_gerror(invocation, error);
        g_error_free(error);
        return;
    }
    g_variant_unref(reply);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void on_test_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    const gchar* id = nullptr;
    g_variant_get(parameters, "(&s)", &id);
    if (server.kind != "freedesktop") {
        if (g_strcmp0(method, "Click") == 0) return click_gtk(id, invocation);
        g_dbus_method_invocation_return_dbus_error(invocation, "com.dorvan.Test.Error",
                                                   "org.gtk.Notifications has no dismissal");
        return;
    }
    const auto number = static_cast<guint32>(std::strtoul(id, nullptr, 10));
    if (g_strcmp0(method, "Click") == 0) {
        // Both signals are recorded and sent before the test's call is answered, so their lines
        // are out when click() returns. ActionInvoked goes first, so the program gets the action
        // before it hears of the close.
        emit("ActionInvoked", g_variant_new("(us)", number, "default"));
        emit("NotificationClosed", g_variant_new("(uu)", number, 2u));
    } else {
        emit("NotificationClosed", g_variant_new("(uu)", number, 2u));
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
               const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
               gpointer) {
    if (g_strcmp0(interface, "com.dorvan.Test.NotificationServer") == 0) {
        on_test_call(method, parameters, invocation);
    } else if (server.kind == "freedesktop") {
        on_fdo_call(method, parameters, invocation);
    } else {
        on_gtk_call(method, parameters, invocation);
    }
}

const GDBusInterfaceVTable kVTable = {on_method, nullptr, nullptr, {}};

// A failure ends the process with status 2 before "ready" is printed. The registration keeps its
// own reference to the interface description, so the parsed node can be released here.
void register_interface(GDBusConnection* connection, const char* xml) {
    GError* error = nullptr;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, &error);
    if (info == nullptr ||
        g_dbus_connection_register_object(connection, server.path.c_str(), info->interfaces[0],
                                          &kVTable, nullptr, nullptr, &error) == 0) {
        std::fprintf(stderr, "notification server (test): %s\n",
                     error != nullptr ? error->message : "no interface");
        std::exit(2);
    }
    g_dbus_node_info_unref(info);
}

// Runs once the connection is there but before the name is requested, so both interfaces are in
// place by the time a caller can find the name.
void on_bus(GDBusConnection* connection, const gchar*, gpointer) {
    server.bus = connection;
    register_interface(connection, server.kind == "freedesktop" ? kFdoXml : kGtkXml);
    register_interface(connection, kTestXml);
}

void on_name_acquired(GDBusConnection*, const gchar*, gpointer) {
    say("ready");
}

// Also reached when the session bus cannot be connected to. If the name is taken, DO_NOT_QUEUE
// makes the request fail at once instead of waiting for the owner to let go.
void on_name_lost(GDBusConnection*, const gchar*, gpointer) {
    std::fprintf(stderr, "notification server (test): cannot own %s\n", server.name.c_str());
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    server.kind = argc > 1 ? argv[1] : "";
    if (server.kind == "freedesktop") {
        server.name = "org.freedesktop.Notifications";
        server.path = "/org/freedesktop/Notifications";
    } else if (server.kind == "gtk" || server.kind == "gtk-refusing") {
        server.name = "org.gtk.Notifications";
        server.path = "/org/gtk/Notifications";
    } else {
        std::fprintf(stderr, "usage: %s freedesktop|gtk|gtk-refusing\n", argv[0]);
        return 2;
    }
    g_bus_own_name(G_BUS_TYPE_SESSION, server.name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                   on_bus, on_name_acquired, on_name_lost, nullptr, nullptr);
    // The bus callbacks run from this loop. Nothing here quits it, so the process lasts until it
    // is killed or a callback exits.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
