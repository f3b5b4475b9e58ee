#include "webshell/gtk/view/web_notifications.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "webshell/common/notification_text.hpp"
#include "webshell/gtk/glib/main_thread.hpp"
#include "webshell/gtk/view/view_identity.hpp"
#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

// A notification's key: its tag, so that the next one with the same tag replaces it on the
// desktop, or else its own id.
std::string key_of(WebKitNotification* notification) {
    const char* tag = webkit_notification_get_tag(notification);
    if (tag != nullptr && *tag != '\0') return std::string("tag:") + tag;
    return "id:" + std::to_string(webkit_notification_get_id(notification));
}

void free_origin_list(GList* list) {
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}
using OriginListPtr = std::unique_ptr<GList, FreeWith<free_origin_list>>;

std::string burst_began_message(const NotificationLimits& limits) {
    return "notifications come too fast; beyond " + std::to_string(limits.per_window) + " in " +
           std::to_string(limits.window.count() / 1000) +
           " s they wait and are shown as the limit allows, the latest of each tag (at most " +
           std::to_string(limits.max_held) + " wait)";
}

std::string burst_ended_message(const NotificationBurst& burst) {
    return "notifications have slowed down; of " + std::to_string(burst.held) +
           " that had to wait, " + std::to_string(burst.shown) + " were shown later, " +
           std::to_string(burst.replaced) + " were replaced by a newer one of their tag, " +
           std::to_string(burst.closed) + " were closed by the page and " +
           std::to_string(burst.dropped) + " were dropped (too many waiting)";
}

// Longer than WebKit lets a document act on the user's input.
constexpr auto kAskingFrameInput = std::chrono::seconds(10);

// "https://host[:port]"; nothing for an opaque origin (data:, a sandbox), which has no text to
// grant anything to.
std::optional<std::string> origin_text(const char* address) {
    if (address == nullptr) return std::nullopt;
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(address);
    if (origin == nullptr) return std::nullopt;
    GCharPtr text(webkit_security_origin_to_string(origin));
    webkit_security_origin_unref(origin);
    if (!text || g_strcmp0(text.get(), "null") == 0) return std::nullopt;
    return std::string(text.get());
}

}  // namespace

std::shared_ptr<WebNotifications> WebNotifications::create(WebKitWebContext* context,
                                                           const NotificationHooks* hooks,
                                                           std::string application_name,
                                                           NotificationLimits limits,
                                                           std::function<ShellHandle()> shell) {
    auto self = std::shared_ptr<WebNotifications>(
        new WebNotifications(context, hooks, limits, std::move(shell)));
    std::weak_ptr<WebNotifications> weak = self;
    self->desktop_ = std::make_shared<DesktopNotifications>(
        std::move(application_name),
        [weak](const std::string& key) {
            if (auto s = weak.lock()) s->activated(key);
        },
        [weak](const std::string& key) {
            if (auto s = weak.lock()) s->dismissed(key);
        });
    return self;
}

WebNotifications::WebNotifications(WebKitWebContext* context, const NotificationHooks* hooks,
                                   NotificationLimits limits, std::function<ShellHandle()> shell)
    : context_(context), hooks_(hooks), shell_(std::move(shell)), pace_(limits) {
    initialize_handler_ = g_signal_connect(context, "initialize-notification-permissions",
                                           G_CALLBACK(on_initialize_permissions), this);
}

WebNotifications::~WebNotifications() {
    g_signal_handler_disconnect(context_, initialize_handler_);
    for (auto& [key, shown] : shown_) {
        g_signal_handlers_disconnect_by_data(shown.notification.get(), this);
    }
}

void WebNotifications::attach(GApplication* app) {
    desktop_->attach(app);
}

void WebNotifications::watch_view(WebKitWebView* view, const std::string& start_address) {
    learn_origin(start_address.c_str());
    // Nothing here decides a navigation: the handler only looks, and lets others decide.
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), this);
    g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), this);
}

void WebNotifications::learn_origin(const char* address) {
    if (!hooks_->permitted) return;
    const auto text = origin_text(address);
    if (!text || permitted_.count(*text) != 0) return;
    // Only permitted origins are kept: every other one is refused anyway, and a page that loads
    // frames of many hosts must not grow the list each web process is given.
    if (hooks_->permitted(*text)) {
        log::debug("notifications are permitted to " + *text);
        permitted_.insert(*text);
    }
}

void WebNotifications::on_initialize_permissions(WebKitWebContext* context, gpointer data) {
    auto* self = static_cast<WebNotifications*>(data);
    OriginListPtr allowed;
    for (const auto& origin : self->permitted_) {
        allowed.reset(
            g_list_prepend(allowed.release(), webkit_security_origin_new_for_uri(origin.c_str())));
    }
    log::debug("a web process starts with notifications permitted to " +
               std::to_string(self->permitted_.size()) + " origins");
    webkit_web_context_initialize_notification_permissions(context, allowed.get(), nullptr);
}

gboolean WebNotifications::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        if (request != nullptr) {
            static_cast<WebNotifications*>(data)->learn_origin(webkit_uri_request_get_uri(request));
        }
    }
    return FALSE;
}

gboolean WebNotifications::on_permission_request(WebKitWebView* view,
                                                 WebKitPermissionRequest* request, gpointer data) {
    if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
    // The answer becomes the asking origin's permission for the rest of the web process's life.
    if (static_cast<WebNotifications*>(data)->may_ask(view)) {
        log::debug("a page of a permitted origin asked to show notifications; granted");
        webkit_permission_request_allow(request);
    } else {
        log::debug(
            "a page asked to show notifications; refused (not the permitted top document "
            "alone)");
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

bool WebNotifications::may_ask(WebKitWebView* view) const {
    const ViewIdentity* identity = view_identity(view);
    if (identity == nullptr || !identity->top_document || !hooks_->permitted) return false;
    const auto text = origin_text(identity->top_document->c_str());
    if (!text || !hooks_->permitted(*text)) return false;
    // A request needs the asking document's own recent input (WebKit's transient activation,
    // at most a few seconds): while one of another origin may hold it, it may be the one asking.
    const auto since = RecentAddresses::Clock::now() - kAskingFrameInput;
    return std::none_of(identity->touched_frames.begin(), identity->touched_frames.end(),
                        [&](const TouchedFrame& frame) {
                            return frame.last >= since && !hooks_->permitted(frame.origin);
                        });
}

gboolean WebNotifications::on_show_notification(WebKitWebView* view,
                                                WebKitNotification* notification, gpointer data) {
    static_cast<WebNotifications*>(data)->show(view, notification);
    return TRUE;
}

void WebNotifications::show(WebKitWebView* view, WebKitNotification* notification) {
    const std::string key = key_of(notification);
    auto& slot = shown_[key];
    if (slot.notification && slot.notification.get() != notification) {
        g_signal_handlers_disconnect_by_data(slot.notification.get(), this);
    }
    if (slot.notification.get() != notification) {
        slot.notification = retain(notification);
        g_signal_connect(notification, "closed", G_CALLBACK(on_closed), this);
    }
    // WebKit does not say which page showed it: the view's top document now is the best guess.
    const ViewIdentity* identity = view_identity(view);
    slot.source = SentNotification{};
    if (identity != nullptr) {
        slot.source.window_label = identity->window_label;
        if (identity->top_document) {
            slot.source.page_origin = origin_text(identity->top_document->c_str()).value_or("");
        }
    }
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    // Cut at once: whatever waits or goes to the desktop is a short copy.
    NotificationText text = cut_notification(title != nullptr ? title : "",
                                             body != nullptr ? body : "", pace_.limits());
    carry_out(pace_.offer({key, webkit_notification_get_id(notification), std::move(text)},
                          NotificationPace::Clock::now()));
}

void WebNotifications::carry_out(NotificationPace::Step step) {
    if (step.burst_ended) log::warning(burst_ended_message(*step.burst_ended));
    if (step.burst_began) log::warning(burst_began_message(pace_.limits()));
    for (const auto& dropped : step.dropped) {
        auto found = shown_.find(dropped.key);
        if (found == shown_.end() ||
            webkit_notification_get_id(found->second.notification.get()) != dropped.id) {
            continue;
        }
        GObjectPtr<WebKitNotification> notification = std::move(found->second.notification);
        shown_.erase(found);
        g_signal_handlers_disconnect_by_data(notification.get(), this);
        // An older one of its tag may still be on the desktop; the page has replaced it.
        desktop_->withdraw(dropped.key);
        webkit_notification_close(notification.get());
    }
    for (const auto& paced : step.send) {
        desktop_->send(paced.key, {paced.text.title, paced.text.body});
        tell_sent(paced.key);
    }
    if (step.wake_at == pace_timer_at_) return;
    pace_timer_at_ = step.wake_at;
    if (step.wake_at) {
        pace_timer_.wake_at(*step.wake_at, on_pace_timer, this);
    } else {
        pace_timer_.cancel();
    }
}

void WebNotifications::tell_sent(const std::string& key) {
    auto found = shown_.find(key);
    if (hooks_->sent && found != shown_.end()) hooks_->sent(shell_(), found->second.source);
}

gboolean WebNotifications::on_pace_timer(gpointer data) {
    auto* self = static_cast<WebNotifications*>(data);
    // This source goes either way: replaced by the next one, or done with.
    self->pace_timer_at_.reset();
    self->carry_out(self->pace_.timer_fired(NotificationPace::Clock::now()));
    return G_SOURCE_REMOVE;
}

void WebNotifications::on_closed(WebKitNotification* notification, gpointer data) {
    static_cast<WebNotifications*>(data)->closed_by_page(notification);
}

void WebNotifications::closed_by_page(WebKitNotification* notification) {
    const std::string key = key_of(notification);
    auto found = shown_.find(key);
    if (found == shown_.end() || found->second.notification.get() != notification) return;
    // WebKit closes the one a new notification of the same tag replaces just before it shows
    // the new one: withdrawn only if no successor has taken its key by the next turn of the loop,
    // so that the desktop replaces it in place.
    const guint64 id = webkit_notification_get_id(notification);
    post_to_main([weak = weak_from_this(), key, id] {
        auto self = weak.lock();
        if (!self) return;
        auto still = self->shown_.find(key);
        if (still == self->shown_.end() ||
            webkit_notification_get_id(still->second.notification.get()) != id) {
            return;
        }
        self->forget(key);
        self->pace_.close(key, id);
        self->desktop_->withdraw(key);
    });
}

void WebNotifications::activated(const std::string& key) {
    // The window first, so that the page's handler runs in a window the user sees.
    if (hooks_->clicked) hooks_->clicked(shell_());
    auto found = shown_.find(key);
    if (found != shown_.end()) webkit_notification_clicked(found->second.notification.get());
}

void WebNotifications::dismissed(const std::string& key) {
    // The desktop took away an older one of the tag, which the page has replaced (and so closed)
    // already; the newer one still goes when the limit allows.
    if (pace_.waiting(key)) return;
    auto found = shown_.find(key);
    if (found == shown_.end()) return;
    GObjectPtr<WebKitNotification> notification = std::move(found->second.notification);
    shown_.erase(found);
    g_signal_handlers_disconnect_by_data(notification.get(), this);
    // The page hears "close", as it would for one it closed itself.
    webkit_notification_close(notification.get());
}

void WebNotifications::forget(const std::string& key) {
    auto found = shown_.find(key);
    if (found == shown_.end()) return;
    if (found->second.notification) {
        g_signal_handlers_disconnect_by_data(found->second.notification.get(), this);
    }
    shown_.erase(found);
}

}  // namespace webshell::gtk
