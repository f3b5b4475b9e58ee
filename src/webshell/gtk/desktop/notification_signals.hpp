// What the desktop says about the program's notifications, read from D-Bus values that any peer
// on the session bus may send: org.freedesktop.Notifications' signals, and the parameter of the
// application's "notification-clicked" action (org.gtk.Notifications activates it).
#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace webshell::gtk {

struct NotificationSignal {
    enum class Kind { Activated, Closed };
    Kind kind = Kind::Activated;
    std::uint32_t server_id = 0;  // the id the server gave in its answer to Notify

    bool operator==(const NotificationSignal&) const = default;
};

// ActionInvoked (us) of the "default" action is a click on the notification itself;
// NotificationClosed (uu) is its end, whatever the reason. Nothing for any other signal, action
// or parameter type.
std::optional<NotificationSignal> read_notification_signal(const char* name, GVariant* parameters);

// Longer keys are refused: the program's own are a page's tag or a number.
inline constexpr std::size_t kMaxNotificationKey = 4096;

// The key of a click, only in the form the program gives its notifications (web_notifications):
// "tag:" and a page's non-empty tag, or "id:" and a number as std::to_string writes a 64-bit one;
// valid UTF-8 without control characters, at most kMaxNotificationKey bytes. Nothing otherwise,
// nor for a parameter that is no string.
std::optional<std::string> read_clicked_key(GVariant* parameter);

}  // namespace webshell::gtk
