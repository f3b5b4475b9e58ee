// Notifications through the desktop's notification service, each under a key: a notification
// sent under the key of one still shown replaces it.
//
// Where the desktop offers org.gtk.Notifications (GNOME Shell), notifications go there: the shell
// shows the application's name and icon from its desktop entry, and a click activates the
// application's "notification-clicked" action over D-Bus. Elsewhere (KDE Plasma, and the
// notification daemons of wlroots and other desktops: mako, dunst, swaync, notification-daemon)
// they go to org.freedesktop.Notifications, with the application's name and icon in each call
// and a click coming back as ActionInvoked. A desktop that refuses the first kind (GNOME Shell
// does for an application without an installed desktop entry) gets the second.
//
// GLib's GNotification speaks both, but its freedesktop form (GLib 2.74) sends neither the
// application's name nor a themed icon, and withdraws with a wrong id; so the calls are made here.
// Main thread.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "webshell/gtk/glib/glib_raii.hpp"

namespace webshell::gtk {

struct DesktopNotification {
    std::string title;
    std::string body;
};

// Held in a shared pointer: answers from the bus reach it only while it lives.
class DesktopNotifications : public std::enable_shared_from_this<DesktopNotifications> {
  public:
    using KeySink = std::function<void(const std::string& key)>;

    // activated: the user clicked the notification of this key. dismissed: the desktop took it
    // away (the user closed it, or it expired); not told for a withdrawn one.
    DesktopNotifications(std::string application_name, KeySink activated, KeySink dismissed);
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // Once the application is registered on the session bus: adds its "notification-clicked"
    // action and starts watching the bus. Nothing is sent before.
    void attach(GApplication* app);

    void send(const std::string& key, const DesktopNotification& notification);
    void withdraw(const std::string& key);

  private:
    enum class Service { Gtk, Freedesktop };
    struct Shown {
        Service service = Service::Freedesktop;
        DesktopNotification content;
        std::uint32_t server_id = 0;  // freedesktop: the server's id, once it answered
        bool awaiting_id = false;     // freedesktop: a Notify is unanswered
        bool resend = false;          // freedesktop: sent again while awaiting its id
        bool withdrawn = false;       // freedesktop: withdrawn while awaiting its id
    };

    void send_gtk(const std::string& key, const DesktopNotification& notification);
    void send_freedesktop(const std::string& key, Shown& shown);
    void close_freedesktop(std::uint32_t server_id);
    void on_gtk_failed(const std::string& key);
    void on_notify_answered(const std::string& key, std::optional<std::uint32_t> server_id);
    std::optional<std::string> key_of(std::uint32_t server_id) const;
    void on_freedesktop_signal(const gchar* name, GVariant* parameters);

    static void on_activate_action(GSimpleAction*, GVariant* parameter, gpointer self);
    static void on_gtk_owner(GDBusConnection*, const gchar*, const gchar*, gpointer self);
    static void on_gtk_gone(GDBusConnection*, const gchar*, gpointer self);
    static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* name, GVariant* parameters, gpointer self);

    std::string application_name_;
    KeySink activated_;
    KeySink dismissed_;
    std::string application_id_;
    GObjectPtr<GDBusConnection> bus_;
    guint gtk_watch_ = 0;
    guint signals_ = 0;
    bool gtk_present_ = false;
    bool gtk_refused_ = false;  // the desktop refused this application: freedesktop from now on
    std::map<std::string, Shown> shown_;
};

}  // namespace webshell::gtk
