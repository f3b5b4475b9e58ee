/*
 * Puts one WebKit view inside one GTK window and runs the pair from the first load to the
 * teardown. create() assembles the parts in a fixed order; after that, work comes in as GTK and
 * WebKit signals, or through methods that pass a lambda to the main thread and hand back its
 * error. For each navigation action that is not a redirect, the policy handler records whether the
 * program or the user started it, and the load, failure and TLS handlers read that record later. A
 * failed load or a lost web process ends in another load, a page reload or the waiting page, as
 * the hooks decide. Signal handlers hold a raw pointer to the window object, so they are
 * disconnected before the parts they use go.
 */
#include "webshell/gtk/view/gtk_window.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <variant>

#include "webshell/common/access_check.hpp"
#include "webshell/common/url.hpp"
#include "webshell/common/zoom_steps.hpp"
#include "webshell/gtk/glib/heap_trim.hpp"
#include "webshell/gtk/glib/main_thread.hpp"
#include "webshell/gtk/view/frame_input.hpp"
#include "webshell/gtk/view/network_failure.hpp"
#include "webshell/gtk/view/theme_variant.hpp"
#include "webshell/gtk/view/view_identity.hpp"
#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

// Without a '#', find() returns npos and the whole address comes back; "page#top" gives "page".
// The result points into the argument's characters, so anything kept longer than the argument
// needs a std::string copy, as the callers below make.
std::string_view without_fragment(std::string_view address) {
    return address.substr(0, address.find('#'));
}

// Rounds to the nearest pixel, halves away from zero: 799.5 becomes 800, where a plain cast would
// give 799.
int pixels(double logical) {
    return static_cast<int>(std::lround(logical));
}

// Asks the X server for its current time, which takes a round trip. A window that is not realized
// yet, or one on Wayland, gets GDK_CURRENT_TIME instead, which carries no real timestamp.
guint32 x11_server_time(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
        return gdk_x11_get_server_time(gdk_window);
    }
    return GDK_CURRENT_TIME;
}

void apply_settings(GtkWindow* window, const WindowSettings& s) {
    gtk_window_set_title(window, s.title.c_str());
    gtk_window_set_default_size(window, pixels(s.width), pixels(s.height));
    GdkGeometry hints{};
    int mask = 0;
    // One given side is enough to set the hint; the side left out becomes 0, which is no lower
    // limit.
    if (s.min_width || s.min_height) {
        hints.min_width = pixels(s.min_width.value_or(0));
        hints.min_height = pixels(s.min_height.value_or(0));
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (s.max_width || s.max_height) {
        // A side without a maximum needs a large value, since the hint covers both sides and 0
        // would be taken as the limit. A maximum width of 800 alone gives 800 by 32767.
        hints.max_width = s.max_width ? pixels(*s.max_width) : G_MAXSHORT;
        hints.max_height = s.max_height ? pixels(*s.max_height) : G_MAXSHORT;
        mask |= GDK_HINT_MAX_SIZE;
    }
    if (mask != 0) {
        // The mask tells GTK which fields of the geometry to read, so a limit that was not set is
        // not applied as zero.
        gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
    }
    gtk_window_set_position(window, s.centered ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    gtk_window_set_resizable(window, s.resizable);
    gtk_window_set_decorated(window, s.decorations);
    gtk_window_set_deletable(window, s.closable);
    gtk_window_set_accept_focus(window, TRUE);
    gtk_window_set_focus_on_map(window, s.focused);
}

// Returns a new view with a floating reference, which gtk_container_add() in create() takes over.
// The context and the content manager can only be given at construction, hence g_object_new with
// properties. The local pointers may drop their references on return because the view holds its
// own.
WebKitWebView* make_web_view(const WebContext& context, const WindowSettings& s) {
    // One content manager per view, so that messages from a page tell which view sent them.
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_enable_javascript(settings.get(), s.javascript);
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    // A document restored from the back-forward cache would come back with page listeners the
    // shell already dropped when the next document replaced it; a fresh load has none.
    webkit_settings_set_enable_page_cache(settings.get(), FALSE);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                              "user-content-manager", content.get(), "settings",
                                              settings.get(), nullptr));
    return view;
}

// The result completes the sentence "the web process of window X ..." in
// on_web_process_terminated(), so each phrase has to read on from there. A reason the switch does
// not list falls through to plain "ended".
const char* termination_reason(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "was ended for exceeding its memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return "was ended on request";
    }
    return "ended";
}

}  // namespace

// Runs the whole setup and starts the first load before it returns. The hooks are copied as
// pointers and read again by later signal handlers, so what they point to must outlive the window.
// The handlers get a raw pointer, so a connected signal does not keep the object alive: the
// caller's shared_ptr does.
std::shared_ptr<GtkShellWindow> GtkShellWindow::create(GtkApplication* app,
                                                       const WebContext& context,
                                                       const WindowSettings& settings,
                                                       WindowHooks hooks,
                                                       const PageChannelShared* channel) {
    auto self = std::shared_ptr<GtkShellWindow>(new GtkShellWindow());
    self->label_ = settings.label;
    self->hooks_ = hooks;
    self->context_ = context.get();
    self->hidden_memory_ = &context.hidden_memory();
    self->trusted_ = context.trusted_certificate();
    self->start_address_ = settings.url.to_string();
    self->waiting_page_address_ = context.own_page_address();

    self->window_ = GTK_WINDOW(gtk_application_window_new(app));
    self->window_ref_ = retain(self->window_);
    apply_settings(self->window_, settings);

    self->view_ = make_web_view(context, settings);
    webkit_web_view_set_zoom_level(self->view_, opening_zoom_level(settings.zoom_level));
    set_view_identity(self->view_, settings.label);
    watch_frame_input(self->view_);
    // Before the navigation guard, which may take a decision and end the signal.
    self->signals_.connect(self->view_, "decide-policy", on_decide_policy, self.get());
    context.spelling().watch_view(self->view_);
    gtk_container_add(GTK_CONTAINER(self->window_), GTK_WIDGET(self->view_));
    // A null pointer and an empty hook both mean that the feature is off, so both are tested
    // before the guard is built. The image paste hook below follows the same rule.
    if (hooks.navigation != nullptr && *hooks.navigation) {
        self->navigation_ =
            std::make_unique<TopDocumentGuard>(self->view_, settings.label, hooks.navigation,
                                               context.own_page_address(), hooks.open_outside);
    }
    if (hooks.image_paste != nullptr && *hooks.image_paste) {
        self->image_paste_ =
            std::make_unique<ImagePaste>(self->view_, settings.label, hooks.image_paste,
                                         url_scheme(self->waiting_page_address_).value_or(""));
    }
    // Without a channel the window still works: deliver(), on_load_changed() and
    // on_web_process_terminated() test channel_ before they use it.
    if (channel != nullptr) {
        self->channel_ =
            std::make_unique<PageChannel>(self->view_, self->window_, settings.label, *channel);
    }

    // Before the view's other handlers: its navigation handler only looks and decides nothing,
    // so it must run before one that decides.
    if (hooks.notifications != nullptr) {
        hooks.notifications->watch_view(self->view_, self->start_address_);
    }
    self->connect_signals(settings);
    self->install_actions(app);
    // install_actions() has added the zoom actions for every window, and they are taken out again
    // here. The shortcuts belong to the application and the actions to one window, so the keys
    // find nothing to run in this window and still work in windows that kept theirs.
    if (!settings.zoom_hotkeys) {
        for (const char* name : {"zoom-in", "zoom-out", "zoom-reset"}) {
            g_action_map_remove_action(G_ACTION_MAP(self->window_), name);
        }
    }

    paint_until_first_load(self->view_);
    // Comes after the handlers are connected, so that the first navigation is already seen by
    // on_decide_policy() and counted as the program's own.
    self->load(self->start_address_);
    // Shows the view and not the window: a window set to start invisible stays hidden while its
    // page loads, and a later show() has only the toplevel left to show.
    gtk_widget_show_all(GTK_WIDGET(self->view_));
    if (settings.visible) {
        gtk_widget_show(GTK_WIDGET(self->window_));
        if (settings.focused) gtk_window_present(self->window_);
    }
    return self;
}

// The handlers go first because they hold a raw pointer to this object and use the channel. After
// destroy() the resets find empty pointers and do nothing. The GTK window is not destroyed here;
// destroy() does that.
GtkShellWindow::~GtkShellWindow() {
    signals_.disconnect_all();
    channel_.reset();
    image_paste_.reset();
}

void GtkShellWindow::connect_signals(const WindowSettings& settings) {
    signals_.connect(window_, "delete-event", on_delete, this);
    signals_.connect(window_, "show", on_shown, this);
    signals_.connect(window_, "hide", on_hidden, this);
    signals_.connect(window_, "notify::is-active", on_active_changed, this);
    signals_.connect(view_, "load-changed", on_load_changed, this);
    signals_.connect(view_, "web-process-terminated", on_web_process_terminated, this);
    // on_load_failed() calls this hook without testing it, so it may only be connected when there
    // is one. The same goes for trusted_ and on_tls_error() below.
    if (hooks_.failed_load != nullptr && *hooks_.failed_load) {
        signals_.connect(view_, "load-failed", on_load_failed, this);
    }
    if (settings.zoom_hotkeys) signals_.connect(view_, "scroll-event", on_scroll, this);
    if (trusted_ != nullptr) {
        signals_.connect(view_, "load-failed-with-tls-errors", on_tls_error, this);
    }
}

// Hands the same event to every hook in turn, without stopping once one has asked to prevent the
// close, and returns the flag as the last one leaves it. With no hooks it stays false, so a close
// request goes through.
bool GtkShellWindow::raise(WindowEventKind kind) {
    WindowEvent event{kind, false};
    if (hooks_.window_event != nullptr) {
        for (const auto& hook : *hooks_.window_event) hook(*this, event);
    }
    return event.prevent_close;
}

void GtkShellWindow::install_actions(GtkApplication* app) {
    struct Entry {
        const char* name;
        void (*run)(GtkShellWindow*);
        std::array<const char*, 4> accels;
    };
    // Static because the activate handler below captures nothing, as a C callback must, and still
    // reads the table long after this method has returned.
    static const Entry entries[] = {
        // A close request goes through delete-event, like the title bar's button.
        {"close", [](GtkShellWindow* w) { gtk_window_close(w->window_); }, {"<Primary>w"}},
        {"zoom-in",
         [](GtkShellWindow* w) { w->zoom(+1); },
         {"<Primary>plus", "<Primary>equal", "<Primary>KP_Add"}},
        {"zoom-out",
         [](GtkShellWindow* w) { w->zoom(-1); },
         {"<Primary>minus", "<Primary>KP_Subtract"}},
        {"zoom-reset", [](GtkShellWindow* w) { w->zoom(0); }, {"<Primary>0", "<Primary>KP_0"}},
    };
    for (const Entry& entry : entries) {
        GObjectPtr<GSimpleAction> action(g_simple_action_new(entry.name, nullptr));
        // All actions share this handler, and its user data is taken by the window, so it finds
        // its entry again by the action's name.
        signals_.connect(
            action.get(), "activate",
            +[](GSimpleAction* a, GVariant*, gpointer self) {
                const char* name = g_action_get_name(G_ACTION(a));
                for (const Entry& e : entries) {
                    if (g_strcmp0(e.name, name) == 0) e.run(static_cast<GtkShellWindow*>(self));
                }
            },
            this);
        g_action_map_add_action(G_ACTION_MAP(window_), G_ACTION(action.get()));
        const std::string detailed = std::string("win.") + entry.name;
        // One slot longer than the entry's array, so that the list ends in a null, as GTK
        // requires, even if all four shortcuts are used. "zoom-in" fills three slots and leaves
        // two null.
        std::array<const char*, 5> accels{};
        std::copy(entry.accels.begin(), entry.accels.end(), accels.begin());
        gtk_application_set_accels_for_action(app, detailed.c_str(), accels.data());
    }
}

// Takes +1 for a step in, -1 for a step out and 0 for the reset. If the stepped level equals the
// current one, nothing is set and the hook is not called, so the hook hears only of real changes.
void GtkShellWindow::zoom(int direction) {
    const double current = webkit_web_view_get_zoom_level(view_);
    const double next = stepped_zoom_level(current, direction);
    if (next == current) return;
    webkit_web_view_set_zoom_level(view_, next);
    if (hooks_.zoom_changed != nullptr && *hooks_.zoom_changed) (*hooks_.zoom_changed)(*this, next);
}

// There are two layers of result: call_on_main() gives an empty value if fn could not run, which
// becomes an error here, and otherwise fn's own MaybeError, where nullopt means success. The
// caller waits for that result, which is why the lambdas below may capture arguments by reference.
MaybeError GtkShellWindow::on_main(const std::function<MaybeError()>& fn) {
    return call_on_main(fn).value_or(std::string("the main loop has ended"));
}

MaybeError GtkShellWindow::show() {
    return on_main([this]() -> MaybeError {
        gtk_widget_show(GTK_WIDGET(window_));
        // Must follow the show, which realizes the window: before its first show there is no
        // GdkWindow to ask, and the time would fall back to GDK_CURRENT_TIME.
        gtk_window_present_with_time(window_, x11_server_time(window_));
        return std::nullopt;
    });
}

MaybeError GtkShellWindow::hide() {
    return on_main([this]() -> MaybeError {
        gtk_widget_hide(GTK_WIDGET(window_));
        return std::nullopt;
    });
}

MaybeError GtkShellWindow::unminimize() {
    return on_main([this]() -> MaybeError {
        gtk_window_deiconify(window_);
        return std::nullopt;
    });
}

MaybeError GtkShellWindow::set_focus() {
    return on_main([this]() -> MaybeError {
        // gtk_window_present() would also show a hidden window, so the call ends here with an
        // error instead of making the window appear.
        if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return std::string("window is hidden");
        // A fresh X server time lets the window manager grant focus to a reopen that came
        // from another process.
        gtk_window_present_with_time(window_, x11_server_time(window_));
        // Presenting activates the window; this moves the keyboard focus inside it to the page.
        gtk_widget_grab_focus(GTK_WIDGET(view_));
        return std::nullopt;
    });
}

// Only raises the flag. on_active_changed() clears it once the window becomes active.
MaybeError GtkShellWindow::request_attention() {
    return on_main([this]() -> MaybeError {
        // Hidden in the tray, or the window the user works in: there is nothing to point at.
        if (!gtk_widget_get_visible(GTK_WIDGET(window_)) || gtk_window_is_active(window_)) {
            return std::nullopt;
        }
        // X11: the WM_HINTS urgency flag, which window managers show as demanding attention.
        // Wayland: GTK 3 has no such request and this does nothing (docs/architecture.md).
        gtk_window_set_urgency_hint(window_, TRUE);
        return std::nullopt;
    });
}

MaybeError GtkShellWindow::eval(const std::string& script) {
    return on_main([this, &script]() -> MaybeError {
        // No callback is passed, so success means that the script was handed over, not that it
        // ran: its result and any exception are dropped.
        webkit_web_view_evaluate_javascript(view_, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
        return std::nullopt;
    });
}

// The fragment comes without its '#' and replaces the one in the start address: "page#old" with
// "new" loads "page#new". With nullopt the start address is loaded unchanged, its own fragment
// included.
MaybeError GtkShellWindow::load_start_address(std::optional<std::string> fragment) {
    return on_main([this, &fragment]() -> MaybeError {
        std::string address = start_address_;
        if (fragment) address = std::string(without_fragment(address)) + "#" + *fragment;
        load(address);
        return std::nullopt;
    });
}

bool GtkShellWindow::shows_error_page() {
    return call_on_main<bool>([this] { return shows_error_page_; }).value_or(false);
}

// Leaves the address for on_decide_policy() to recognize the navigation as the program's. It is
// stored without its fragment because that side compares without one. There is a single slot, so a
// second load before the first is decided replaces the first one's mark.
void GtkShellWindow::load(const std::string& address) {
    program_load_ = std::string(without_fragment(address));
    webkit_web_view_load_uri(view_, address.c_str());
}

// Only records who started a navigation and returns FALSE on every path, so that the handlers
// connected after it still make the decision. A redirect leaves the record as it was, and the load
// keeps the verdict of the request it began with.
gboolean GtkShellWindow::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* self = static_cast<GtkShellWindow*>(data);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A redirect goes on with the load it belongs to.
    if (uri == nullptr || webkit_navigation_action_is_redirect(action)) return FALSE;
    const std::string address(without_fragment(uri));
    bool started = false;
    // The mark is used up by its first match, so a later navigation to the same address that the
    // page starts itself does not pass as the program's.
    if (self->program_load_ == address) {
        started = true;
        self->program_load_.reset();
    } else if (webkit_navigation_action_get_navigation_type(action) ==
               WEBKIT_NAVIGATION_TYPE_RELOAD) {
        // The tray's "reload", or the page's own: no frame can reload another site's page.
        started = true;
    } else if (const ViewIdentity* identity = view_identity(view);
               identity != nullptr && identity->top_document &&
               std::holds_alternative<LocalOrigin>(caller_origin(
                   *identity->top_document, url_scheme(self->waiting_page_address_).value_or(""),
                   kShellHost))) {
        // The waiting page's return to the start address.
        started = true;
    } else {
        started = user_started(view, action);
    }
    // A navigation that was not started here is noted too, so that on_load_failed() can tell a
    // known "no" from an address it has no note of.
    self->started_.note(address, started, RecentAddresses::Clock::now());
    // Kept apart from load_started_here_ because the earlier load is still the current one at this
    // point; on_load_changed() takes the value over when the new load starts.
    self->last_decided_here_ = started;
    return FALSE;
}

void GtkShellWindow::deliver(const std::vector<OutgoingPageEvent>& events) {
    if (channel_) channel_->deliver(events);
}

void GtkShellWindow::destroy() {
    run_on_main([this] {
        // Gone before the toplevel, so that its end raises nothing into a shell that is ending.
        signals_.disconnect_all();
        // These parts were built on the view and the window, so they go while both widgets still
        // exist.
        channel_.reset();
        image_paste_.reset();
        navigation_.reset();
        gtk_widget_destroy(GTK_WIDGET(window_));
    });
}

// TRUE ends the close request and keeps the window; FALSE leaves it to GTK, which then destroys
// the window.
gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    return static_cast<GtkShellWindow*>(data)->raise(WindowEventKind::CloseRequested) ? TRUE
                                                                                      : FALSE;
}

// Hangs on the widget's signal and not on show(), so that the first showing in create() is counted
// as well.
void GtkShellWindow::on_shown(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    self->hidden_memory_->window_shown(self);
}

void GtkShellWindow::on_hidden(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    self->hidden_memory_->window_hidden(self);
}

void GtkShellWindow::on_active_changed(GtkWindow* window, GParamSpec*, gpointer) {
    // The client clears its urgency itself (ICCCM): the user has come to the window.
    if (gtk_window_is_active(window)) gtk_window_set_urgency_hint(window, FALSE);
}

void GtkShellWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent load, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    if (load == WEBKIT_LOAD_STARTED) {
        // The view's address may still be the last page's here; the navigation just decided is
        // the one that starts.
        self->load_started_here_ = self->last_decided_here_;
    }
    if (load == WEBKIT_LOAD_COMMITTED) {
        const char* uri = webkit_web_view_get_uri(view);
        // on_load_failed() left the address for which WebKit would show its error page. The first
        // commit at that address is that page, so "page#top" failing and "page" being committed
        // next sets the flag.
        self->shows_error_page_ = self->error_page_for_ && uri != nullptr &&
                                  without_fragment(uri) == *self->error_page_for_;
        if (self->shows_error_page_) {
            log::debug("window " + self->label_ + " shows the web view's error page for " +
                       log::loggable_address(*self->error_page_for_));
        }
        // Cleared by any commit, matched or not, so that a later successful load of the same
        // address is not taken for the error page.
        self->error_page_for_.reset();
        note_committed_document(view, webkit_web_view_get_uri(view));
        // The new document has replaced the old one, so what the channel kept for the old page
        // ends at the commit, not at the finish.
        if (self->channel_) self->channel_->document_gone();
    }
    // Stands before the returns below, so that it also runs in a window without a page_load hook.
    if (load == WEBKIT_LOAD_FINISHED) trim_heap_after_startup();
    if (self->hooks_.page_load == nullptr || !*self->hooks_.page_load) return;
    if (load != WEBKIT_LOAD_FINISHED) return;
    const char* uri = webkit_web_view_get_uri(view);
    PageLoad event{uri != nullptr ? uri : ""};
    (*self->hooks_.page_load)(*self, event);
}

void GtkShellWindow::on_web_process_terminated(WebKitWebView*,
                                               WebKitWebProcessTerminationReason reason,
                                               gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    // The document went with its process, and its listeners with it. The channel's scripts and
    // message handler live on the content manager, which the next process gets again.
    if (self->channel_) self->channel_->document_gone();
    // Both parts are needed: a crash that comes before the requested end keeps its own reason. The
    // exchange empties the stored text, so that it cannot explain a later end as well.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && self->ended_by_shell_) {
        self->recover(*std::exchange(self->ended_by_shell_, std::nullopt));
        return;
    }
    self->recover("the web process of window " + self->label_ + " " + termination_reason(reason));
}

void GtkShellWindow::network_process_lost(const std::string& ended) {
    // The document shown lost its way to the network for good, and a reload in the same web
    // process does not always find the new network process (not while a download of it was
    // running): the page comes back in a new web process, as after that one's end.
    ended_by_shell_ = ended;
    // The work goes on in on_web_process_terminated(), which finds the text stored above and
    // passes it to recover().
    webkit_web_view_terminate_web_process(view_);
}

// Goes back to the view's recorded top document, or to the start address if none is known. The
// policy hook chooses between that and the waiting page, and without a hook a default
// WebProcessVerdict applies. Both ways use load(), so the new navigation counts as started by the
// program.
void GtkShellWindow::recover(const std::string& ended) {
    const ViewIdentity* identity = view_identity(view_);
    const std::string address =
        identity != nullptr && identity->top_document ? *identity->top_document : start_address_;
    const WebProcessEndPolicy* policy = hooks_.web_process_end;
    const WebProcessVerdict verdict = policy != nullptr && *policy
                                          ? (*policy)(WebProcessEnd{label_, address})
                                          : WebProcessVerdict{};
    // The policy's text is joined to the reason with a space, so it has to read as the
    // continuation of that sentence.
    const std::string why = verdict.why.empty() ? ended : ended + " " + verdict.why;
    switch (verdict.recovery) {
        case WebProcessRecovery::ReloadPage:
            log::warning(why + "; reloading " + log::loggable_address(address));
            load(address);
            break;
        case WebProcessRecovery::ShowWaitingPage:
            log::warning(why + "; showing the waiting page");
            load(waiting_page_address_);
            break;
    }
}

// Gathers what is known of the failure and lets the hook choose: true brings the waiting page,
// false leaves the failure to WebKit.
gboolean GtkShellWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri,
                                        GError* error, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    FailedLoad failed;
    failed.window_label = self->label_;
    failed.address = failing_uri != nullptr ? failing_uri : "";
    failed.target = content_origin(
        failed.address, url_scheme(self->waiting_page_address_).value_or(""), kShellHost);
    failed.network = is_network_failure(error);
    // A redirect's target was never decided on its own: it goes with the load it ends.
    failed.started_here =
        self->started_
            .find(std::string(without_fragment(failed.address)), RecentAddresses::Clock::now())
            .value_or(self->load_started_here_);
    failed.start_address = self->start_address_;
    if (!(*self->hooks_.failed_load)(failed)) {
        // WebKit shows its error page for the address, unless the load was only cancelled.
        const bool cancelled =
            error != nullptr &&
            (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
             g_error_matches(error, WEBKIT_POLICY_ERROR,
                             WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE));
        // A cancelled load brings no error page. Storing its address would make on_load_changed()
        // take the next good load of it for one.
        if (!cancelled) self->error_page_for_ = std::string(without_fragment(failed.address));
        return FALSE;
    }
    log::warning("window " + self->label_ + " could not reach " +
                 log::loggable_address(failed.address) + " (" +
                 (error != nullptr ? error->message : "unknown error") +
                 "); showing the waiting page");
    self->load(self->waiting_page_address_);
    // The waiting page replaces the web view's error page.
    return TRUE;
}

// Without Ctrl the event goes on to the page as a normal scroll. With Ctrl it ends here, even when
// it is purely horizontal and changes nothing.
gboolean GtkShellWindow::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
    auto* self = static_cast<GtkShellWindow*>(data);
    double dx = 0, dy = 0;
    if (event->direction == GDK_SCROLL_UP) dy = -1;
    if (event->direction == GDK_SCROLL_DOWN) dy = 1;
    if (event->direction == GDK_SCROLL_SMOOTH)
        gdk_event_get_scroll_deltas((GdkEvent*)event, &dx, &dy);
    // Only the sign counts, and upwards is negative: a smooth delta of -0.2 and a wheel click of
    // -1 each zoom in by one step.
    if (dy < 0) self->zoom(+1);
    if (dy > 0) self->zoom(-1);
    return TRUE;
}

gboolean GtkShellWindow::on_tls_error(WebKitWebView* view, gchar* failing_uri,
                                      GTlsCertificate* certificate, GTlsCertificateFlags,
                                      gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    // Test builds only: a server certificate that chains to the extra trusted one is accepted.
    if (g_tls_certificate_verify(certificate, nullptr, self->trusted_) != 0) return FALSE;
    // The host is needed for the exception below; an address that cannot be parsed keeps WebKit's
    // normal handling of the TLS error.
    GUriPtr uri(g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr));
    if (!uri) return FALSE;
    // The exception covers this certificate for this host and must be in place before the load is
    // repeated, or the same error would come back.
    webkit_web_context_allow_tls_certificate_for_host(self->context_, certificate,
                                                      g_uri_get_host(uri.get()));
    // The same load again, started by whoever started it.
    if (self->load_started_here_) self->program_load_ = std::string(without_fragment(failing_uri));
    // Calls WebKit directly because load() would mark the retry as the program's in every case,
    // even when the page had started the failed load.
    webkit_web_view_load_uri(view, failing_uri);
    return TRUE;
}

}  // namespace webshell::gtk
