/*
 * Keeps a count and a whole percentage and publishes both on the session's bus, pushed as a signal
 * on change and returned to callers that ask. The setters store the new value first and then
 * announce it, which does nothing while no bus is attached. Attaching announces what was stored
 * until then, and detaching clears it. Signal and query reply share one builder, so they carry the
 * same state.
 */
#include "webshell/gtk/desktop/launcher_entry.hpp"

#include <algorithm>
#include <cmath>

#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* kXml = R"(<node>
  <interface name="com.canonical.Unity.LauncherEntry">
    <method name="Query">
      <arg name="app_uri" type="s" direction="out"/>
      <arg name="properties" type="a{sv}" direction="out"/>
    </method>
    <signal name="Update">
      <arg name="app_uri" type="s"/>
      <arg name="properties" type="a{sv}"/>
    </signal>
  </interface>
</node>)";

// Launchers take the signal from any path; this one lies under the application's own, which
// GApplication makes from the id: "/" and the id with "/" for "." and "_" for "-".
std::string object_path(const std::string& application_id) {
    // For example, "org.example.My-App" becomes "/org/example/My_App/launcher"; a "-" is not
    // allowed in a D-Bus object path.
    std::string path = "/" + application_id;
    std::replace(path.begin(), path.end(), '.', '/');
    std::replace(path.begin(), path.end(), '-', '_');
    return path + "/launcher";
}

}  // namespace

LauncherEntry::LauncherEntry(const std::string& application_id)
    : app_uri_("application://" + application_id + ".desktop"),
      path_(object_path(application_id)) {}

LauncherEntry::~LauncherEntry() {
    detach();
}

void LauncherEntry::attach(GDBusConnection* bus) {
    // A second call is ignored until detach, so the object is registered once at most.
    if (bus == nullptr || bus_) return;
    bus_ = retain(bus);
    static const GDBusInterfaceVTable vtable = {on_method, nullptr, nullptr, {}};
    GErrorPtr error;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, into(error));
    if (info != nullptr) {
        registration_ = g_dbus_connection_register_object(bus, path_.c_str(), info->interfaces[0],
                                                          &vtable, this, nullptr, into(error));
        // The registration holds its own reference to the interface description.
        g_dbus_node_info_unref(info);
    }
    // 0 is never a valid registration id. Without the object the signals still go out, so the bus
    // is kept.
    if (registration_ == 0) {
        log::debug(std::string("the launcher entry answers no queries: ") + message_of(error));
    }
    if (count_ > 0 || percent_) announce();
}

void LauncherEntry::detach() {
    if (!bus_) return;
    // The cleared state must be announced while bus_ is still set, since announce returns early
    // without it.
    if (count_ > 0 || percent_) {
        count_ = 0;
        percent_.reset();
        announce();
    }
    if (registration_ != 0) g_dbus_connection_unregister_object(bus_.get(), registration_);
    registration_ = 0;
    // The signal is queued on the connection; flushed so that it leaves before the process does.
    g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
    bus_.reset();
}

void LauncherEntry::set_count(std::int64_t count) {
    count = std::max<std::int64_t>(count, 0);
    if (count == count_) return;
    count_ = count;
    announce();
}

void LauncherEntry::set_progress(std::optional<double> fraction) {
    std::optional<int> percent;
    // Clamped before rounding: 0.426 gives 43, 1.7 gives 100. A fraction of 0 gives 0 percent,
    // which still shows the bar, unlike no value.
    if (fraction) percent = static_cast<int>(std::lround(std::clamp(*fraction, 0.0, 1.0) * 100));
    // Whole percents only: a download reports every few kilobytes, a launcher needs far less.
    if (percent == percent_) return;
    percent_ = percent;
    announce();
}

GVariant* LauncherEntry::properties() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "count", g_variant_new_int64(count_));
    // The values are sent even when hidden; the "-visible" entries tell whether to show them. With
    // 43 percent stored, "progress" is 0.43.
    g_variant_builder_add(&builder, "{sv}", "count-visible", g_variant_new_boolean(count_ > 0));
    g_variant_builder_add(&builder, "{sv}", "progress",
                          g_variant_new_double(percent_.value_or(0) / 100.0));
    g_variant_builder_add(&builder, "{sv}", "progress-visible",
                          g_variant_new_boolean(percent_.has_value()));
    return g_variant_builder_end(&builder);
}

void LauncherEntry::announce() {
    if (!bus_) return;
    GErrorPtr error;
    // No destination name, so the signal is broadcast. The "@a{sv}" format takes over the floating
    // dictionary, leaving nothing to unref.
    const bool sent = g_dbus_connection_emit_signal(
        bus_.get(), nullptr, path_.c_str(), kInterface, "Update",
        g_variant_new("(s@a{sv})", app_uri_.c_str(), properties()), into(error));
    if (!sent) log::debug(std::string("cannot update the launcher entry: ") + message_of(error));
}

void LauncherEntry::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                              gpointer data) {
    // The pointer given at registration; detach, which the destructor calls too, unregisters the
    // object before the entry goes.
    auto* self = static_cast<LauncherEntry*>(data);
    if (g_strcmp0(method, "Query") != 0) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "no such method");
        return;
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(s@a{sv})", self->app_uri_.c_str(), self->properties()));
}

}  // namespace webshell::gtk
