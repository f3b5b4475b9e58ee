// The navigation policy on a web view's top document.
//
// WebKit asks about every navigation in a view ("decide-policy") without saying whether it is
// the top document's or a frame's. So a navigation that the policy keeps out of the top
// document is let go only once a content rule blocks exactly its address as the top document:
// a frame's navigation then loads as ever, the top document's is stopped before anything is
// requested, and its failure is where the verdict is carried out (the system's handler, or
// nothing). The rules are lifted once every such navigation has ended or a while has passed.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "webshell/desktop.hpp"
#include "webshell/gtk/glib/glib_raii.hpp"
#include "webshell/navigation.hpp"
#include "webshell/result.hpp"

namespace webshell::gtk {

class TopDocumentGuard {
  public:
    // `view` and `policy` outlive this. own_page_address: the shell's own page, whose scheme is
    // the shell's own origin's.
    // open_outside: how addresses the policy hands to the system's handler are opened.
    TopDocumentGuard(WebKitWebView* view, std::string window_label, const NavigationPolicy* policy,
                     const std::string& own_page_address,
                     std::function<MaybeError(const std::string&)> open_outside);
    ~TopDocumentGuard();
    TopDocumentGuard(const TopDocumentGuard&) = delete;
    TopDocumentGuard& operator=(const TopDocumentGuard&) = delete;

  private:
    using Clock = std::chrono::steady_clock;
    struct Kept {
        std::string address;
        NavigationVerdict verdict = NavigationVerdict::Drop;
        // When its rule may go; nothing while the rule is still being made.
        std::optional<Clock::time_point> until;
    };

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*,
                                     WebKitPolicyDecisionType, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*,
                                   gpointer self);
    static void on_rules_made(GObject* store, GAsyncResult* result, gpointer job);
    static gboolean on_expiry(gpointer self);

    NavigationRequest describe(WebKitWebView* view, WebKitNavigationAction* action) const;
    void keep(std::string address, NavigationVerdict verdict, WebKitPolicyDecision* decision);
    void make_rules();
    void rules_made(unsigned generation, WebKitUserContentFilter* filter, const GErrorPtr& error);
    void carry_out(const Kept& kept) const;
    void lift_if_idle();

    WebKitWebView* view_;
    GObjectPtr<WebKitUserContentManager> content_;
    std::string label_;
    const NavigationPolicy* policy_;
    std::string own_scheme_;
    std::string filter_id_;
    std::function<MaybeError(const std::string&)> open_outside_;
    std::vector<Kept> kept_;
    // Navigations held until the rules that cover them are in place.
    std::vector<GObjectPtr<WebKitPolicyDecision>> held_;
    unsigned generation_ = 0;  // of the latest rules asked for
    bool filter_added_ = false;
    GObjectPtr<GCancellable> cancellable_;
    guint expiry_source_ = 0;
    SignalConnections signals_;  // last: disconnected before anything they reach goes
};

}  // namespace webshell::gtk
