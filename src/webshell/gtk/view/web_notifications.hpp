// The web views' notifications, shown through the desktop's notification service.
//
// Which origins may show them is the program's decision (NotificationHooks::permitted), taken
// ahead of time: WebKit hands a web process its notification permissions once, when the process
// starts, and a page of a permitted origin then reads "granted" before its first script runs. So
// the shell asks about every origin its views are seen to load (the start address, and every
// navigation of any frame) and gives the permitted ones to each web process that starts. WebKit
// runs all of a view's pages in one web process and has no way to tell a running one more, so a
// subdomain first seen while the process runs reads "default" there until the next web process
// (after a crash, say). A request for permission at run time (which WebKit sends only on the
// user's input) is granted when the top document's origin is permitted and the user touched no
// frame of an origin that is not in the last seconds: WebKit does not say which frame asks, and
// only a frame with the user's recent input can.
//
// A notification is shown under its tag, so that one with the same tag replaces it, or else under
// its own id. A click runs the program's hook (which brings the window forward), then the page's
// click handler; close() withdraws it; one the desktop takes away is closed for the page too.
// Each one that goes to the desktop is told to the program with the window and the top document
// it came from, as they were when the page showed it (it may have waited for the pace).
//
// Its title and body are cut to what a desktop shows when it arrives (webshell/notification_text),
// and at most 20 reach the desktop in any 10 s (webshell/notification_pace decides, this keeps
// the one timer): the rest wait and go as the limit allows, the latest of each key in its place.
// One the page closes while it waits is dropped; one dropped because too many wait is closed for
// the page. A burst of waiting is warned about once when it begins and once, with its counts,
// when it is over.
// Main thread.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "webshell/common/notification_pace.hpp"
#include "webshell/gtk/desktop/desktop_notifications.hpp"
#include "webshell/gtk/glib/glib_raii.hpp"
#include "webshell/gtk/glib/main_loop_timer.hpp"
#include "webshell/notifications.hpp"
#include "webshell/shell_handle.hpp"

namespace webshell::gtk {

class WebNotifications : public std::enable_shared_from_this<WebNotifications> {
  public:
    // `hooks` and the context must outlive this.
    static std::shared_ptr<WebNotifications> create(WebKitWebContext* context,
                                                    const NotificationHooks* hooks,
                                                    std::string application_name,
                                                    NotificationLimits limits,
                                                    std::function<ShellHandle()> shell);
    ~WebNotifications();
    WebNotifications(const WebNotifications&) = delete;
    WebNotifications& operator=(const WebNotifications&) = delete;

    // Once the application is registered on the session bus; nothing is shown before.
    void attach(GApplication* app);
    // Before the view loads anything: its start address is the first origin it will load.
    void watch_view(WebKitWebView* view, const std::string& start_address);

  private:
    WebNotifications(WebKitWebContext* context, const NotificationHooks* hooks,
                     NotificationLimits limits, std::function<ShellHandle()> shell);
    void learn_origin(const char* address);
    void show(WebKitWebView* view, WebKitNotification* notification);
    void closed_by_page(WebKitNotification* notification);
    void activated(const std::string& key);
    void dismissed(const std::string& key);
    void forget(const std::string& key);
    void carry_out(NotificationPace::Step step);
    void tell_sent(const std::string& key);
    static gboolean on_pace_timer(gpointer self);

    static void on_initialize_permissions(WebKitWebContext* context, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    // Whether a notification permission request in the view may be the permitted top
    // document's.
    bool may_ask(WebKitWebView* view) const;
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                          gpointer self);
    static gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification,
                                         gpointer self);
    static void on_closed(WebKitNotification* notification, gpointer self);

    WebKitWebContext* context_;
    const NotificationHooks* hooks_;
    std::function<ShellHandle()> shell_;
    std::shared_ptr<DesktopNotifications> desktop_;
    std::set<std::string> permitted_;  // origins, as WebKit writes them
    // The page's latest notification of a key, on the desktop or waiting to go there.
    struct Shown {
        GObjectPtr<WebKitNotification> notification;
        SentNotification source;  // told to the program once it goes
    };
    std::map<std::string, Shown> shown_;
    NotificationPace pace_;
    MainLoopTimer pace_timer_;
    std::optional<NotificationPace::Clock::time_point> pace_timer_at_;
    gulong initialize_handler_ = 0;
};

}  // namespace webshell::gtk
