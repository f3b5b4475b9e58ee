/*
 * Shows, replaces and withdraws notifications by key through one of two D-Bus services, chosen at
 * each send. shown_ holds one entry per key, and answers and freedesktop signals are matched
 * against it, since the entry may have changed or gone in the meantime. The GTK service takes the
 * key itself, while the freedesktop one hands out a number, so a send or withdrawal made before
 * that number arrives is noted in the entry and carried out by on_notify_answered(). attach() must
 * run first, as it takes the connection the calls use.
 */
#include "webshell/gtk/desktop/desktop_notifications.hpp"

#include <utility>

#include "webshell/gtk/desktop/notification_signals.hpp"
#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

constexpr const char* kGtkName = "org.gtk.Notifications";
constexpr const char* kGtkPath = "/org/gtk/Notifications";
constexpr const char* kFdoName = "org.freedesktop.Notifications";
constexpr const char* kFdoPath = "/org/freedesktop/Notifications";
constexpr const char* kClickAction = "notification-clicked";

// An answer from the bus for one notification, for as long as the notifications live.
struct Pending {
    std::weak_ptr<DesktopNotifications> owner;
    std::string key;
};

// The body may carry markup on most servers ("body-markup"); a page's text is shown as text.
std::string escaped(const std::string& text) {
    GCharPtr escaped(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
    return escaped.get();
}

}  // namespace

DesktopNotifications::DesktopNotifications(std::string application_name, KeySink activated,
                                           KeySink dismissed)
    : application_name_(std::move(application_name)),
      activated_(std::move(activated)),
      dismissed_(std::move(dismissed)) {}

DesktopNotifications::~DesktopNotifications() {
    if (gtk_watch_ != 0) g_bus_unwatch_name(gtk_watch_);
    if (bus_ && signals_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), signals_);
}

void DesktopNotifications::attach(GApplication* app) {
    if (bus_) return;
    GDBusConnection* bus = g_application_get_dbus_connection(app);
    if (bus == nullptr) {
        log::warning("notifications cannot be shown: the application is not on the session bus");
        return;
    }
    bus_ = retain(bus);
    application_id_ = g_application_get_application_id(app);

    // The desktop activates it by name, on the application's own object, with the key.
    GObjectPtr<GSimpleAction> click(g_simple_action_new(kClickAction, G_VARIANT_TYPE_STRING));
    g_signal_connect(click.get(), "activate", G_CALLBACK(on_activate_action), this);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(click.get()));

    // The watch also reports the state it starts from, so gtk_present_ is set soon after
    // attaching. Until then a send goes to the freedesktop service.
    gtk_watch_ = g_bus_watch_name_on_connection(bus, kGtkName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                on_gtk_owner, on_gtk_gone, this, nullptr);
    signals_ =
        g_dbus_connection_signal_subscribe(bus, kFdoName, kFdoName, nullptr, kFdoPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
}

// Sending under a key in use replaces its content. The text is kept in the entry because a refused
// GTK call, or a send held back for an id, needs it later.
void DesktopNotifications::send(const std::string& key, const DesktopNotification& notification) {
    if (!bus_) return;
    const Service service = gtk_present_ && !gtk_refused_ ? Service::Gtk : Service::Freedesktop;
    auto found = shown_.find(key);
    // A notification on the other service cannot be replaced from this one, so it is withdrawn
    // there first. The entry is looked up again because withdraw() may erase it, which would leave
    // found dangling.
    if (found != shown_.end() && found->second.service != service && !found->second.withdrawn) {
        withdraw(key);
        found = shown_.find(key);
    }
    Shown& shown = found != shown_.end() ? found->second : shown_[key];
    shown.service = service;
    shown.content = notification;
    shown.withdrawn = false;
    if (service == Service::Gtk) {
        send_gtk(key, notification);
    } else {
        send_freedesktop(key, shown);
    }
}

// Unknown keys and keys already withdrawn are ignored. The entry is erased at once unless a
// freedesktop Notify is unanswered: only that answer brings the id needed for closing, so the
// entry stays until then.
void DesktopNotifications::withdraw(const std::string& key) {
    auto found = shown_.find(key);
    if (found == shown_.end() || found->second.withdrawn) return;
    Shown& shown = found->second;
    if (shown.service == Service::Gtk) {
        g_dbus_connection_call(bus_.get(), kGtkName, kGtkPath, kGtkName, "RemoveNotification",
                               g_variant_new("(ss)", application_id_.c_str(), key.c_str()), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    } else if (shown.awaiting_id) {
        // Closed when the server has said which one it is.
        shown.withdrawn = true;
        shown.resend = false;
        return;
    } else {
        close_freedesktop(shown.server_id);
    }
    // With the entry gone, the server's closing signal finds no key, so dismissed_ is not called
    // for a withdrawal.
    shown_.erase(found);
}

void DesktopNotifications::send_gtk(const std::string& key,
                                    const DesktopNotification& notification) {
    GObjectPtr<GIcon> icon(g_themed_icon_new(application_id_.c_str()));
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&fields, "{sv}", "title",
                          g_variant_new_string(notification.title.c_str()));
    g_variant_builder_add(&fields, "{sv}", "body", g_variant_new_string(notification.body.c_str()));
    // g_icon_serialize returns a full reference, not a floating one: the builder takes its own,
    // and this one has to be dropped.
    if (GVariant* serialized = g_icon_serialize(icon.get())) {
        g_variant_builder_add(&fields, "{sv}", "icon", serialized);
        g_variant_unref(serialized);
    }
    // The action is added to the application without the "app." prefix but is addressed with it
    // here. The key travels as the action's target and comes back in on_activate_action().
    g_variant_builder_add(&fields, "{sv}", "default-action",
                          g_variant_new_string((std::string("app.") + kClickAction).c_str()));
    g_variant_builder_add(&fields, "{sv}", "default-action-target",
                          g_variant_new_string(key.c_str()));
    g_dbus_connection_call(
        bus_.get(), kGtkName, kGtkPath, kGtkName, "AddNotification",
        g_variant_new("(ssa{sv})", application_id_.c_str(), key.c_str(), &fields), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GErrorPtr error;
            GVariantPtr reply(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, into(error)));
            if (reply) return;
            log::debug(std::string("the desktop's notification service refused a notification (") +
                       message_of(error) + "); using " + kFdoName);
            if (auto self = pending->owner.lock()) self->on_gtk_failed(pending->key);
        },
        new Pending{weak_from_this(), key});
}

// One refusal turns the GTK service off for the life of this object. If a key was sent twice and
// both calls fail, the first failure moves the entry to the freedesktop service with its latest
// text, and the second finds it moved and does nothing.
void DesktopNotifications::on_gtk_failed(const std::string& key) {
    gtk_refused_ = true;
    auto found = shown_.find(key);
    if (found == shown_.end() || found->second.service != Service::Gtk) return;
    found->second.service = Service::Freedesktop;
    send_freedesktop(key, found->second);
}

void DesktopNotifications::send_freedesktop(const std::string& key, Shown& shown) {
    // A second Notify sent now would still carry the old id, 0 for a new key, and so could open
    // another notification instead of replacing the first.
    if (shown.awaiting_id) {
        // Sent once the server has said which one to replace.
        shown.resend = true;
        return;
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE_STRING_ARRAY);
    // "default" is the click on the notification itself.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(application_id_.c_str()));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
    const std::string body = escaped(shown.content.body);
    shown.awaiting_id = true;
    // server_id goes out as the id to replace; 0, as before any answer, asks for a new
    // notification.
    g_dbus_connection_call(
        bus_.get(), kFdoName, kFdoPath, kFdoName, "Notify",
        g_variant_new("(susssasa{sv}i)", application_name_.c_str(), shown.server_id,
                      application_id_.c_str(), shown.content.title.c_str(), body.c_str(), &actions,
                      &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GErrorPtr error;
            GVariantPtr reply(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, into(error)));
            std::optional<std::uint32_t> server_id;
            if (reply) {
                guint32 id = 0;
                g_variant_get(reply.get(), "(u)", &id);
                server_id = id;
            } else {
                log::warning(std::string("a notification could not be shown: ") +
                             message_of(error));
            }
            if (auto self = pending->owner.lock()) {
                self->on_notify_answered(pending->key, server_id);
            }
        },
        new Pending{weak_from_this(), key});
}

// Settles an entry once its Notify is answered; server_id is empty when the call failed. Example:
// text A is sent, withdrawn, and text B sent before the answer. The entry then has withdrawn false
// and resend true, so when id 7 arrives it is stored and B goes out as a replacement of 7.
void DesktopNotifications::on_notify_answered(const std::string& key,
                                              std::optional<std::uint32_t> server_id) {
    auto found = shown_.find(key);
    if (found == shown_.end() || found->second.service != Service::Freedesktop) {
        // The key was dropped or moved to the GTK service while the call was under way, so no
        // entry could close this notification later.
        if (server_id) close_freedesktop(*server_id);
        return;
    }
    Shown& shown = found->second;
    shown.awaiting_id = false;
    if (server_id) shown.server_id = *server_id;
    // A failed call ends the entry unless newer content is waiting, which is then sent.
    if (shown.withdrawn || (!server_id && !shown.resend)) {
        if (server_id) close_freedesktop(*server_id);
        shown_.erase(found);
        return;
    }
    if (shown.resend) {
        shown.resend = false;
        send_freedesktop(key, shown);
    }
}

void DesktopNotifications::close_freedesktop(std::uint32_t server_id) {
    if (server_id == 0) return;
    g_dbus_connection_call(bus_.get(), kFdoName, kFdoPath, kFdoName, "CloseNotification",
                           g_variant_new("(u)", server_id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
}

// Searches the values, as the map is ordered by key. Entries without an id hold 0, and withdrawn
// ones are passed over, so a late signal does not reach their key.
std::optional<std::string> DesktopNotifications::key_of(std::uint32_t server_id) const {
    for (const auto& [key, shown] : shown_) {
        if (shown.service == Service::Freedesktop && shown.server_id == server_id &&
            server_id != 0 && !shown.withdrawn) {
            return key;
        }
    }
    return std::nullopt;
}

void DesktopNotifications::on_freedesktop_signal(const gchar* name, GVariant* parameters) {
    const auto signal = read_notification_signal(name, parameters);
    if (!signal) return;
    auto key = key_of(signal->server_id);
    if (!key) return;
    if (signal->kind == NotificationSignal::Kind::Activated) {
        activated_(*key);
    } else {
        // key is a copy, so it survives the erase. The entry goes first, so that a send from
        // dismissed_ under the same key starts afresh.
        shown_.erase(*key);
        dismissed_(*key);
    }
}

// The key comes from the action's target and is not looked up in shown_, so a click is passed on
// even when no entry holds it.
void DesktopNotifications::on_activate_action(GSimpleAction*, GVariant* parameter, gpointer data) {
    auto* self = static_cast<DesktopNotifications*>(data);
    if (auto key = read_clicked_key(parameter)) self->activated_(*key);
}

void DesktopNotifications::on_gtk_owner(GDBusConnection*, const gchar*, const gchar*,
                                        gpointer data) {
    static_cast<DesktopNotifications*>(data)->gtk_present_ = true;
}

// Entries already shown through the GTK service stay as they are; the next send under their key
// moves them over.
void DesktopNotifications::on_gtk_gone(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<DesktopNotifications*>(data)->gtk_present_ = false;
}

void DesktopNotifications::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* name, GVariant* parameters, gpointer data) {
    static_cast<DesktopNotifications*>(data)->on_freedesktop_signal(name, parameters);
}

}  // namespace webshell::gtk
