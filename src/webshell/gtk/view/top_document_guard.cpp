#include "webshell/gtk/view/top_document_guard.hpp"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "webshell/common/access_check.hpp"
#include "webshell/common/content_rules.hpp"
#include "webshell/common/url.hpp"
#include "webshell/gtk/view/view_identity.hpp"
#include "webshell/gtk/view/web_context.hpp"
#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

// Long enough for the top document's navigation to reach its rule however slowly a new web
// process starts; a frame's navigation leaves its rule in place this long, blocking only a later
// top document at that very address, which is then handled as the first one was.
constexpr guint kRuleSeconds = 20;

using FilterPtr =
    std::unique_ptr<WebKitUserContentFilter, FreeWith<webkit_user_content_filter_unref>>;

// One store for the process, in the user's runtime folder (private, and emptied at logout),
// since rules name addresses the user was kept from. None where that folder cannot be written:
// the engine would leave the compiled rules in the temporary folder, which outlives the login;
// nor without a runtime folder at all, where GLib would name the cache folder instead.
WebKitUserContentFilterStore* rule_store() {
    static const std::string folder = [] {
        const char* runtime = g_getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || !g_path_is_absolute(runtime)) return std::string();
        const char* program = g_get_prgname();
        const std::string name =
            std::string(program != nullptr ? program : "webshell") + "-navigation-rules";
        GCharPtr path(g_build_filename(runtime, name.c_str(), nullptr));
        return std::string(path.get());
    }();
    static const GObjectPtr<WebKitUserContentFilterStore> store(
        folder.empty() ? nullptr : webkit_user_content_filter_store_new(folder.c_str()));
    // Looked at each time: the folder may be taken away or made read-only while the program runs.
    if (!store || g_mkdir_with_parents(folder.c_str(), 0700) != 0 ||
        access(folder.c_str(), W_OK) != 0) {
        return nullptr;
    }
    return store.get();
}

std::string next_filter_id() {
    static unsigned count = 0;
    return "top-document-" + std::to_string(++count);
}

std::string_view without_fragment(std::string_view address) {
    return address.substr(0, address.find('#'));
}

void forget_rules(GObject* store, GAsyncResult* result, gpointer) {
    GErrorPtr ignored;
    webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result,
                                                   into(ignored));
}

struct RulesJob {
    TopDocumentGuard* guard;  // gone when the job was cancelled
    unsigned generation;
};

}  // namespace

TopDocumentGuard::TopDocumentGuard(WebKitWebView* view, std::string window_label,
                                   const NavigationPolicy* policy,
                                   const std::string& own_page_address,
                                   std::function<MaybeError(const std::string&)> open_outside)
    : view_(view),
      content_(retain(webkit_web_view_get_user_content_manager(view))),
      label_(std::move(window_label)),
      policy_(policy),
      own_scheme_(url_scheme(own_page_address).value_or("")),
      filter_id_(next_filter_id()),
      open_outside_(std::move(open_outside)),
      cancellable_(g_cancellable_new()) {
    signals_.connect(view_, "decide-policy", on_decide_policy, this);
    signals_.connect(view_, "load-failed", on_load_failed, this);
}

TopDocumentGuard::~TopDocumentGuard() {
    signals_.disconnect_all();
    g_cancellable_cancel(cancellable_.get());
    if (expiry_source_ != 0) g_source_remove(expiry_source_);
    for (auto& decision : held_) webkit_policy_decision_ignore(decision.get());
    kept_.clear();
    lift_if_idle();
}

gboolean TopDocumentGuard::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* self = static_cast<TopDocumentGuard*>(data);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    NavigationRequest request = self->describe(view, action);
    const NavigationVerdict verdict = (*self->policy_)(request);
    if (verdict == NavigationVerdict::Load) return FALSE;
    if (url_scheme(request.address) == std::optional<std::string>("about")) {
        // Nothing is requested for an about: page, so no rule can stop one as the top
        // document: it is refused in a frame as well.
        webkit_policy_decision_ignore(decision);
        self->carry_out({std::move(request.address), verdict, std::nullopt});
        return TRUE;
    }
    self->keep(std::move(request.address), verdict, decision);
    return TRUE;
}

NavigationRequest TopDocumentGuard::describe(WebKitWebView* view,
                                             WebKitNavigationAction* action) const {
    NavigationRequest request;
    request.window_label = label_;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    request.address = uri != nullptr ? uri : "";
    request.target = content_origin(request.address, own_scheme_, kShellHost);
    if (const ViewIdentity* identity = view_identity(view); identity && identity->top_document) {
        request.top_document = caller_origin(*identity->top_document, own_scheme_, kShellHost);
    }
    request.user_action = user_started(view, action);
    request.redirect = webkit_navigation_action_is_redirect(action);
    if (const ViewIdentity* identity = view_identity(view)) {
        for (const auto& frame : identity->touched_frames) {
            request.touched_frames.push_back(caller_origin(frame.origin, own_scheme_, kShellHost));
        }
    }
    return request;
}

void TopDocumentGuard::keep(std::string address, NavigationVerdict verdict,
                            WebKitPolicyDecision* decision) {
    if (!top_document_block_rules({address})) {
        // No rule can name it, so it is refused in a frame as well.
        webkit_policy_decision_ignore(decision);
        carry_out({std::move(address), verdict, std::nullopt});
        return;
    }
    kept_.push_back({std::move(address), verdict, std::nullopt});
    held_.push_back(retain(decision));
    make_rules();
}

void TopDocumentGuard::make_rules() {
    std::vector<std::string> addresses;
    for (const auto& kept : kept_) addresses.push_back(kept.address);
    WebKitUserContentFilterStore* store = rule_store();
    if (store == nullptr) {
        GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
                                            "no private runtime folder to keep the rules in"));
        rules_made(++generation_, nullptr, error);
        return;
    }
    const std::string rules = top_document_block_rules(addresses).value_or("[]");
    GBytesPtr bytes(g_bytes_new(rules.data(), rules.size()));
    webkit_user_content_filter_store_save(store, filter_id_.c_str(), bytes.get(),
                                          cancellable_.get(), on_rules_made,
                                          new RulesJob{this, ++generation_});
}

void TopDocumentGuard::on_rules_made(GObject* store, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RulesJob> job(static_cast<RulesJob*>(data));
    GErrorPtr error;
    FilterPtr filter(webkit_user_content_filter_store_save_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(store), result, into(error)));
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    job->guard->rules_made(job->generation, filter.get(), error);
}

void TopDocumentGuard::rules_made(unsigned generation, WebKitUserContentFilter* filter,
                                  const GErrorPtr& error) {
    // Later rules, still being made, cover these navigations as well.
    if (generation != generation_) return;
    if (filter == nullptr) {
        log::warning("cannot keep navigations out of the top document of window " + label_ + ": " +
                     message_of(error));
        // Let go unguarded, one could put another site in the window: refused in any frame.
        for (auto& decision : held_) webkit_policy_decision_ignore(decision.get());
        held_.clear();
        auto waiting = std::stable_partition(
            kept_.begin(), kept_.end(), [](const Kept& kept) { return kept.until.has_value(); });
        for (auto it = waiting; it != kept_.end(); ++it) {
            carry_out({it->address, NavigationVerdict::Drop, std::nullopt});
        }
        kept_.erase(waiting, kept_.end());
        lift_if_idle();
        return;
    }
    // Added under the same id, the rules replace the last ones. The decisions go to the web
    // process after them, so every navigation let go meets its rule.
    webkit_user_content_manager_add_filter(content_.get(), filter);
    filter_added_ = true;
    const auto until = Clock::now() + std::chrono::seconds(kRuleSeconds);
    for (auto& kept : kept_) {
        if (!kept.until) kept.until = until;
    }
    for (auto& decision : held_) webkit_policy_decision_use(decision.get());
    held_.clear();
    if (expiry_source_ == 0) expiry_source_ = g_timeout_add_seconds(kRuleSeconds, on_expiry, this);
}

gboolean TopDocumentGuard::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri,
                                          GError*, gpointer data) {
    auto* self = static_cast<TopDocumentGuard*>(data);
    if (failing_uri == nullptr) return FALSE;
    const std::string_view failed = without_fragment(failing_uri);
    auto it = std::find_if(self->kept_.begin(), self->kept_.end(), [&](const Kept& kept) {
        return kept.until && without_fragment(kept.address) == failed;
    });
    // Any other failure is WebKit's to show.
    if (it == self->kept_.end()) return FALSE;
    const Kept kept = std::move(*it);
    self->kept_.erase(it);
    self->carry_out(kept);
    self->lift_if_idle();
    // The page the window showed stays, without an error page over it.
    return TRUE;
}

gboolean TopDocumentGuard::on_expiry(gpointer data) {
    auto* self = static_cast<TopDocumentGuard*>(data);
    const auto now = Clock::now();
    std::erase_if(self->kept_, [&](const Kept& kept) { return kept.until && *kept.until <= now; });
    if (std::any_of(self->kept_.begin(), self->kept_.end(),
                    [](const Kept& kept) { return kept.until.has_value(); })) {
        return G_SOURCE_CONTINUE;
    }
    self->expiry_source_ = 0;
    self->lift_if_idle();
    return G_SOURCE_REMOVE;
}

void TopDocumentGuard::carry_out(const Kept& kept) const {
    const std::string where = log::loggable_address(kept.address);
    if (kept.verdict == NavigationVerdict::OpenOutside) {
        log::debug("a navigation of window " + label_ + " to " + where +
                   " was handed to the system's handler");
        const MaybeError failed =
            open_outside_ ? open_outside_(kept.address) : std::string("no way to open it");
        // A dropped address has been told by the shell already.
        if (!open_was_dropped(failed)) {
            log::warn_if_failed("cannot open " + where + " with the system's handler", failed);
        }
        return;
    }
    log::debug("a navigation of window " + label_ + " to " + where + " was refused");
}

void TopDocumentGuard::lift_if_idle() {
    if (!kept_.empty() || !filter_added_) return;
    webkit_user_content_manager_remove_filter_by_id(content_.get(), filter_id_.c_str());
    filter_added_ = false;
    // The rules name addresses the user was kept from: they go with their navigations.
    if (WebKitUserContentFilterStore* store = rule_store()) {
        webkit_user_content_filter_store_remove(store, filter_id_.c_str(), nullptr, forget_rules,
                                                nullptr);
    }
}

}  // namespace webshell::gtk
