/*
 * Keeps a record on each web view and fills it from two sides: signal handlers note input and
 * main-resource answers as they come, while other code reports committed documents, frame input
 * and navigations through the functions below. set_view_identity has to run first, since without a
 * record the note functions do nothing and user_started answers false. One steady clock stamps
 * every entry, so ages can be compared across the record.
 */
#include "webshell/gtk/view/view_identity.hpp"

#include <algorithm>

namespace webshell::gtk {
namespace {

constexpr const char* kIdentityKey = "webshell-view-identity";

// How long after the user's last key, button or touch in the view a navigation WebKit calls a
// user gesture is taken for the user's: long enough for a loaded machine to carry a press to the
// policy, short enough that a page's later scripted move is its own.
constexpr auto kUserActionWindow = std::chrono::seconds(3);

ViewIdentity* mutable_identity(WebKitWebView* view) {
    return static_cast<ViewIdentity*>(g_object_get_data(G_OBJECT(view), kIdentityKey));
}

gboolean on_input(GtkWidget* view, GdkEvent*, gpointer) {
    if (auto* identity = mutable_identity(WEBKIT_WEB_VIEW(view))) {
        identity->last_input = RecentAddresses::Clock::now();
    }
    // FALSE lets the event go on to WebKit; TRUE would swallow the user's keys and clicks.
    return FALSE;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    auto* identity = mutable_identity(view);
    if (identity != nullptr && uri != nullptr) {
        identity->answers.note(
            uri, webkit_response_policy_decision_is_main_frame_main_resource(response),
            RecentAddresses::Clock::now());
    }
    // The handler only looks: FALSE leaves the decision to later handlers or to WebKit's default.
    return FALSE;
}

}  // namespace

void RecentAddresses::note(std::string address, bool mark, Clock::time_point now) {
    // Entries are appended in time order, so the front is the oldest and trimming can stop at the
    // first that is recent enough. With 16 kept, a 17th pushes out the first. An address noted
    // twice is stored twice.
    while (!seen_.empty() && (seen_.size() >= kKept || now - seen_.front().when > kFor)) {
        seen_.pop_front();
    }
    seen_.push_back({std::move(address), mark, now});
}

std::optional<bool> RecentAddresses::find(const std::string& address, Clock::time_point now) const {
    // Searched from the newest back, so the latest mark wins; if that entry is too old, any
    // earlier one of the address is older still.
    auto it = std::find_if(seen_.rbegin(), seen_.rend(),
                           [&](const Seen& seen) { return seen.address == address; });
    if (it == seen_.rend() || now - it->when > kFor) return std::nullopt;
    return it->mark;
}

void set_view_identity(WebKitWebView* view, std::string window_label) {
    auto* identity =
        new ViewIdentity{std::move(window_label), std::nullopt, std::nullopt, {}, {}, {}};
    // The view owns the record and deletes it when it is finalized. The handlers get no pointer to
    // it and look it up each time. Call this once per view: a second call would replace the record
    // and connect every handler again.
    g_object_set_data_full(G_OBJECT(view), kIdentityKey, identity,
                           [](gpointer p) { delete static_cast<ViewIdentity*>(p); });
    for (const char* input : {"key-press-event", "key-release-event", "button-press-event",
                              "button-release-event", "touch-event"}) {
        g_signal_connect(view, input, G_CALLBACK(on_input), nullptr);
    }
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

void note_committed_document(WebKitWebView* view, const char* address) {
    if (auto* identity = mutable_identity(view)) {
        // The frames touched were the last document's.
        identity->touched_frames.clear();
        identity->top_document =
            address != nullptr ? std::optional<std::string>(address) : std::nullopt;
    }
}

void note_frame_input(WebKitWebView* view, const std::string& origin) {
    auto* identity = mutable_identity(view);
    if (identity == nullptr) return;
    auto& touched = identity->touched_frames;
    std::erase_if(touched, [&](const TouchedFrame& frame) { return frame.origin == origin; });
    // A page holds few frames; a bound all the same, since each report may name a new origin.
    if (touched.size() >= RecentAddresses::kKept) touched.erase(touched.begin());
    // With the old entry of this origin erased first, each origin appears once and the list stays
    // ordered by last touch, so its front is the one to give up when full.
    touched.push_back({origin, RecentAddresses::Clock::now()});
}

bool user_started(WebKitWebView* view, WebKitNavigationAction* action) {
    auto* identity = mutable_identity(view);
    if (identity == nullptr || !identity->last_input) return false;
    const auto now = RecentAddresses::Clock::now();
    const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
    const bool acted = webkit_navigation_action_is_user_gesture(action) ||
                       kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                       kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED;
    // Both are needed: a link click 2 s after a key press counts, the same click 4 s after does
    // not.
    if (!acted || now - *identity->last_input > kUserActionWindow) return false;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Noted only once the checks have passed, so finding an address here already means the user
    // started it. A missing address still returns true but leaves nothing to match.
    if (uri != nullptr) identity->user_navigations.note(uri, true, now);
    return true;
}

const ViewIdentity* view_identity(WebKitWebView* view) {
    return view != nullptr ? mutable_identity(view) : nullptr;
}

}  // namespace webshell::gtk
