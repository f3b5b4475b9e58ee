// Web notifications of the shell's pages, shown by the desktop's notification service. The shell
// shows them; the program decides which pages may, what a click on one does besides running the
// page's own click handler, and what else follows one that went to the desktop.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace webshell {

class Shell;

// A notification that went to the desktop: the window whose page showed it, and the origin of
// that window's top document when it did ("https://host[:port]"; empty when not known).
struct SentNotification {
    std::string window_label;
    std::string page_origin;
};

struct NotificationHooks {
    // Whether pages of this origin ("https://host" or "https://host:port") may show desktop
    // notifications; they are told so ("granted") before their first script runs. Asked ahead
    // of time, once for every origin a web view is seen to load, from any window. Nothing set:
    // no page may.
    std::function<bool(const std::string& origin)> permitted;
    // Main thread: the user clicked a notification, before the page's own click handler runs.
    std::function<void(const std::shared_ptr<Shell>&)> clicked;
    // Main thread: a notification went to the desktop, at once or after waiting for the pace.
    std::function<void(const std::shared_ptr<Shell>&, const SentNotification&)> sent;
};

}  // namespace webshell
