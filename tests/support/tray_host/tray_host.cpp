/*
 * Launches the tray host program for a test and then talks D-Bus to it and to the tray items it
 * lists. `start` brings the process up and opens a bus connection of its own, which the later
 * queries share. Those queries go through `call`, directly or by way of `property`; a failed call
 * is printed to stderr and comes back as nullptr, which the public methods turn into an empty
 * optional, an empty list or false. A usual path is `wait_for_item`, then `menu` with the item it
 * returned, then `click` with an entry's id.
 */
#include "support/tray_host/tray_host.hpp"

#include <cstdio>

#include "support/build_paths.hpp"
#include "support/wait/wait.hpp"

namespace dorvan::test {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr int kCallTimeoutMs = 5000;

// Drops one reference, so a VariantPtr may only hold a reference it owns, not a borrowed pointer.
struct VariantUnref {
    void operator()(GVariant* v) const {
        if (v != nullptr) g_variant_unref(v);
    }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

TrayMenuEntry entry_of(GVariant* node) {
    TrayMenuEntry entry;
    VariantPtr properties;
    VariantPtr children;
    GVariant* raw_properties = nullptr;
    GVariant* raw_children = nullptr;
    // "@" returns each container as a new reference instead of unpacking it, so both are handed to
    // owners right below.
    g_variant_get(node, "(i@a{sv}@av)", &entry.id, &raw_properties, &raw_children);
    properties.reset(raw_properties);
    children.reset(raw_children);
    const gchar* text = nullptr;
    // "&s" borrows the text from `properties`, and the assignment copies it. A key that is missing
    // or has another type leaves the default in place.
    if (g_variant_lookup(properties.get(), "type", "&s", &text)) entry.type = text;
    if (g_variant_lookup(properties.get(), "label", "&s", &text)) entry.label = text;
    if (g_variant_lookup(properties.get(), "children-display", "&s", &text)) {
        entry.has_submenu = g_strcmp0(text, "submenu") == 0;
    }
    // GLib writes a whole gboolean, which is an int, so a bool field cannot be passed directly.
    gboolean flag = TRUE;
    if (g_variant_lookup(properties.get(), "enabled", "b", &flag)) entry.enabled = flag;
    if (g_variant_lookup(properties.get(), "visible", "b", &flag)) entry.visible = flag;
    // Children already present in the layout count as a submenu even when the item does not set
    // "children-display".
    entry.has_submenu = entry.has_submenu || g_variant_n_children(children.get()) > 0;
    return entry;
}

}  // namespace

std::unique_ptr<TrayHost> TrayHost::start(const Desktop& desktop) {
    std::unique_ptr<TrayHost> host(new TrayHost());
    host->process_ = desktop.launch({build_paths::tray_host()});
    if (!host->process_) return nullptr;
    // A process that exits also ends the wait, so a failed launch is reported at once instead of
    // after 20 seconds.
    const bool ready = wait_until(
        [&] {
            return !host->process_->running() ||
                   host->process_->stdout_text().find("ready\n") != std::string::npos;
        },
        std::chrono::seconds(20));
    // The wait succeeds for an exited process too, hence the second look at `running()`.
    if (!ready || !host->process_->running()) {
        std::fprintf(stderr, "tray host did not come up: %s\n",
                     host->process_->stderr_text().c_str());
        return nullptr;
    }
    GError* error = nullptr;
    // The message-bus flag makes the connection say Hello and get a unique name, which a bus
    // requires before it routes calls.
    host->connection_ = g_dbus_connection_new_for_address_sync(
        desktop.bus_address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (host->connection_ == nullptr) {
        std::fprintf(stderr, "tray host: cannot connect to the bus: %s\n", error->message);
        g_error_free(error);
        return nullptr;
    }
    return host;
}

TrayHost::~TrayHost() {
    if (connection_ != nullptr) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
}

// Takes over `args` when it is floating, as a fresh g_variant_new result is. A reply whose type
// differs from `reply_type` counts as an error, so callers can unpack without checking. The caller
// owns the returned reference.
GVariant* TrayHost::call(const std::string& bus_name, const std::string& path,
                         const char* interface, const char* method, GVariant* args,
                         const char* reply_type) const {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, bus_name.c_str(), path.c_str(), interface, method, args,
        G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr,
        &error);
    if (reply == nullptr) {
        std::fprintf(stderr, "tray host: %s.%s on %s%s: %s\n", interface, method, bus_name.c_str(),
                     path.c_str(), error->message);
        g_error_free(error);
    }
    return reply;
}

GVariant* TrayHost::property(const std::string& bus_name, const std::string& path,
                             const char* interface, const char* name) const {
    VariantPtr reply(call(bus_name, path, "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", interface, name), "(v)"));
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    // Unboxing gives a new reference, so the value outlives `reply`.
    g_variant_get(reply.get(), "(v)", &value);
    return value;
}

std::vector<std::string> TrayHost::registered() const {
    std::vector<std::string> items;
    VariantPtr value(
        property(kWatcherName, kWatcherPath, kWatcherName, "RegisteredStatusNotifierItems"));
    if (!value) return items;
    GVariantIter iter;
    g_variant_iter_init(&iter, value.get());
    const gchar* entry = nullptr;
    while (g_variant_iter_next(&iter, "&s", &entry)) items.emplace_back(entry);
    return items;
}

std::optional<TrayItem> TrayHost::wait_for_item(std::chrono::milliseconds timeout) const {
    std::optional<std::string> entry;
    wait_until(
        [&] {
            auto items = registered();
            if (!items.empty()) entry = items.front();
            return entry.has_value();
        },
        timeout);
    if (!entry) return std::nullopt;
    // A bus name cannot contain a slash, so the first one starts the path:
    // ":1.7/StatusNotifierItem" splits into ":1.7" and "/StatusNotifierItem".
    const auto slash = entry->find('/');
    if (slash == std::string::npos) return std::nullopt;
    TrayItem item{entry->substr(0, slash), entry->substr(slash), {}};
    VariantPtr value(property(item.bus_name, item.object_path, kItemInterface, "Menu"));
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH)) {
        return std::nullopt;
    }
    item.menu_path = g_variant_get_string(value.get(), nullptr);
    return item;
}

std::optional<std::string> TrayHost::item_property(const TrayItem& item, const char* name) const {
    VariantPtr value(property(item.bus_name, item.object_path, kItemInterface, name));
    if (!value) return std::nullopt;
    gchar* text = g_variant_print(value.get(), FALSE);
    std::string printed = text;
    g_free(text);
    return printed;
}

std::optional<std::vector<TrayMenuEntry>> TrayHost::menu(const TrayItem& item) const {
    const gchar* const no_names[] = {nullptr};
    // Asks for everything below the root: parent 0, depth -1 for no limit, and an empty name list
    // for all properties.
    VariantPtr reply(call(item.bus_name, item.menu_path, kMenuInterface, "GetLayout",
                          g_variant_new("(ii^as)", 0, -1, no_names), "(u(ia{sv}av))"));
    if (!reply) return std::nullopt;
    guint32 revision = 0;
    GVariant* raw_root = nullptr;
    g_variant_get(reply.get(), "(u@(ia{sv}av))", &revision, &raw_root);
    VariantPtr root(raw_root);
    // Member 2 of an (id, properties, children) node is its child list.
    VariantPtr children(g_variant_get_child_value(root.get(), 2));
    std::vector<TrayMenuEntry> entries;
    for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
        // Each child is boxed in a variant and has to be unboxed before `entry_of` can read it as
        // a node.
        VariantPtr boxed(g_variant_get_child_value(children.get(), i));
        VariantPtr node(g_variant_get_variant(boxed.get()));
        entries.push_back(entry_of(node.get()));
    }
    return entries;
}

bool TrayHost::click(const TrayItem& item, std::int32_t id) const {
    // The int32 0 is filler for the event's data argument. The timestamp is microseconds divided
    // down to milliseconds, and the cast wraps it after about 49 days.
    VariantPtr reply(call(item.bus_name, item.menu_path, kMenuInterface, "Event",
                          g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0),
                                        static_cast<guint32>(g_get_monotonic_time() / 1000)),
                          "()"));
    // True means that the item answered the call, not that the entry had an effect.
    return reply != nullptr;
}

bool TrayHost::activate(const TrayItem& item) const {
    VariantPtr reply(call(item.bus_name, item.object_path, kItemInterface, "Activate",
                          g_variant_new("(ii)", 0, 0), "()"));
    return reply != nullptr;
}

}  // namespace dorvan::test
