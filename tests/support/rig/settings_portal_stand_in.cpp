// Stands in for the desktop portal's settings on a test desktop: owns
// org.freedesktop.portal.Desktop on the session bus and serves org.freedesktop.portal.Settings at
// /org/freedesktop/portal/desktop, with ReadOne and Read, or with Read alone as portals before
// ReadOne had it. Every read of org.freedesktop.appearance color-scheme answers the value it
// holds, whatever its type; any other is NotFound, as the portal says.
//
//   --read-only      no ReadOne
//   --value TEXT     the value it starts with, as GVariant text ("uint32 1", "'dark'")
//   --delay-ms N     answers reads this late
//
// Tests steer it over the bus (com.dorvan.test.SettingsPortal on the same path): Set(v) holds a
// new value and announces it with SettingChanged; Emit(ssv) sends a SettingChanged as given and
// holds nothing. Prints "ready" once it owns the name, then a JSON line for each read it answers:
// {"read": "ReadOne"} or {"read": "Read"}.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kName = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";

constexpr const char* kReadOne = R"(
    <method name="ReadOne">
      <arg name="namespace" type="s" direction="in"/><arg name="key" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>)";
constexpr const char* kRest = R"(
    <method name="Read">
      <arg name="namespace" type="s" direction="in"/><arg name="key" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg name="namespace" type="s"/><arg name="key" type="s"/><arg name="value" type="v"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="com.dorvan.test.SettingsPortal">
    <method name="Set"><arg name="value" type="v" direction="in"/></method>
    <method name="Emit">
      <arg name="namespace" type="s" direction="in"/><arg name="key" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
  </interface>
</node>)";

struct Portal {
    GDBusConnection* connection = nullptr;
    GVariant* value = nullptr;  // owned
    bool read_one = true;
    guint delay_ms = 0;
};

Portal portal;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "settings portal (test): %s\n", why.c_str());
    std::exit(2);
}

void emit_changed(const gchar* name_space, const gchar* key, GVariant* value) {
    g_dbus_connection_emit_signal(portal.connection, nullptr, kPath, kSettings, "SettingChanged",
                                  g_variant_new("(ssv)", name_space, key, value), nullptr);
}

struct Reply {
    GDBusMethodInvocation* invocation;
    GVariant* answer;  // floating until returned
};

gboolean send_reply(gpointer data) {
    auto* reply = static_cast<Reply*>(data);
    g_dbus_method_invocation_return_value(reply->invocation, reply->answer);
    delete reply;
    return G_SOURCE_REMOVE;
}

void answer_read(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    const gchar* name_space = nullptr;
    const gchar* key = nullptr;
    g_variant_get(parameters, "(&s&s)", &name_space, &key);
    if (g_strcmp0(name_space, "org.freedesktop.appearance") != 0 ||
        g_strcmp0(key, "color-scheme") != 0) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
        return;
    }
    say(std::string("{\"read\": \"") + method + "\"}");
    // Read wraps the value in one more variant, as the portal always has.
    GVariant* inner =
        g_strcmp0(method, "Read") == 0 ? g_variant_new_variant(portal.value) : portal.value;
    auto* reply = new Reply{invocation, g_variant_new("(v)", inner)};
    if (portal.delay_ms == 0) {
        send_reply(reply);
    } else {
        g_timeout_add(portal.delay_ms, send_reply, reply);
    }
}

void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    if (g_strcmp0(method, "ReadOne") == 0 || g_strcmp0(method, "Read") == 0) {
        answer_read(method, parameters, invocation);
        return;
    }
    if (g_strcmp0(method, "Set") == 0) {
        GVariant* value = nullptr;
        g_variant_get(parameters, "(v)", &value);
        g_variant_unref(portal.value);
        portal.value = value;
        emit_changed("org.freedesktop.appearance", "color-scheme", portal.value);
    } else if (g_strcmp0(method, "Emit") == 0) {
        const gchar* name_space = nullptr;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
        emit_changed(name_space, key, value);
        g_variant_unref(value);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GError**, gpointer) {
    return g_variant_new_uint32(portal.read_one ? 2 : 1);
}

const GDBusInterfaceVTable kVTable = {on_method, on_get_property, nullptr, {}};

void on_bus(GDBusConnection* connection, const gchar*, gpointer) {
    portal.connection = connection;
    const std::string xml = std::string("<node>\n  <interface name=\"") + kSettings + "\">" +
                            (portal.read_one ? kReadOne : "") + kRest;
    GError* error = nullptr;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml.c_str(), &error);
    if (info == nullptr) fail(error->message);
    for (GDBusInterfaceInfo** iface = info->interfaces; *iface != nullptr; ++iface) {
        if (g_dbus_connection_register_object(connection, kPath, *iface, &kVTable, nullptr, nullptr,
                                              &error) == 0) {
            fail(error->message);
        }
    }
    g_dbus_node_info_unref(info);
}

void on_name_acquired(GDBusConnection*, const gchar*, gpointer) {
    say("ready");
}

void on_name_lost(GDBusConnection*, const gchar*, gpointer) {
    fail(std::string("cannot own ") + kName);
}

}  // namespace

int main(int argc, char** argv) {
    std::string value_text = "uint32 0";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--read-only") {
            portal.read_one = false;
        } else if (arg == "--value" && i + 1 < argc) {
            value_text = argv[++i];
        } else if (arg == "--delay-ms" && i + 1 < argc) {
            portal.delay_ms = static_cast<guint>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            fail("unknown argument " + arg);
        }
    }
    GError* error = nullptr;
    portal.value = g_variant_parse(nullptr, value_text.c_str(), nullptr, nullptr, &error);
    if (portal.value == nullptr) fail(error->message);
    g_variant_ref_sink(portal.value);
    g_bus_own_name(G_BUS_TYPE_SESSION, kName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_bus,
                   on_name_acquired, on_name_lost, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
