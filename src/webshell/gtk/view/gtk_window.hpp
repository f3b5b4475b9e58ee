// One top-level window with its web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "webshell/application.hpp"
#include "webshell/gtk/glib/glib_raii.hpp"
#include "webshell/gtk/view/image_paste.hpp"
#include "webshell/gtk/view/page_channel.hpp"
#include "webshell/gtk/view/top_document_guard.hpp"
#include "webshell/gtk/view/view_identity.hpp"
#include "webshell/gtk/view/web_context.hpp"
#include "webshell/gtk/view/web_notifications.hpp"
#include "webshell/navigation.hpp"
#include "webshell/shell.hpp"

namespace webshell::gtk {

struct WindowHooks {
    const PageLoadHook* page_load = nullptr;
    const std::vector<WindowEventHook>* window_event = nullptr;
    const NavigationPolicy* navigation = nullptr;
    const FailedLoadPolicy* failed_load = nullptr;
    const WebProcessEndPolicy* web_process_end = nullptr;
    const ZoomHook* zoom_changed = nullptr;
    // How the shell opens an outside address, with its limits (Shell::open_with_default_handler).
    std::function<MaybeError(const std::string&)> open_outside;
    WebNotifications* notifications = nullptr;      // none: the view's pages show none
    const ImagePastePolicy* image_paste = nullptr;  // none: every paste is the engine's own
};

class GtkShellWindow : public Window, public std::enable_shared_from_this<GtkShellWindow> {
  public:
    static std::shared_ptr<GtkShellWindow> create(GtkApplication* app, const WebContext& context,
                                                  const WindowSettings& settings, WindowHooks hooks,
                                                  const PageChannelShared* channel);
    ~GtkShellWindow() override;

    std::string label() const override { return label_; }
    MaybeError show() override;
    MaybeError hide() override;
    MaybeError unminimize() override;
    MaybeError set_focus() override;
    MaybeError request_attention() override;
    MaybeError eval(const std::string& script) override;
    MaybeError load_start_address(std::optional<std::string> fragment) override;
    bool shows_error_page() override;

    // Main thread: the toplevel, for the windows that belong to it.
    GtkWindow* gtk_window() const { return window_; }

    // Main thread: hands events, in order, to the listeners of this window's pages; events for
    // other windows are skipped.
    void deliver(const std::vector<OutgoingPageEvent>& events);
    // Main thread: whether a page of this window listens to this name now.
    bool pages_listen(std::string_view name) const { return channel_ && channel_->hears(name); }
    // Destroys the toplevel; used only when the application ends.
    void destroy();
    // Main thread: the engine's network process ended. The page shown has lost its way to the
    // network, so it comes back as after its own process's end.
    // `ended` says so in the one warning that follows.
    void network_process_lost(const std::string& ended);

  private:
    GtkShellWindow() = default;
    void install_actions(GtkApplication* app);
    void zoom(int direction);
    MaybeError on_main(const std::function<MaybeError()>& fn);
    void connect_signals(const WindowSettings& settings);
    // Brings the page back after the process behind it ended: `ended` says which and why.
    void recover(const std::string& ended);
    // Main thread: loads the address as the program's own load (FailedLoad::started_here).
    void load(const std::string& address);
    // Main thread: runs the window-event hooks; returns whether one prevented a close.
    bool raise(WindowEventKind kind);

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_shown(GtkWidget*, gpointer self);
    static void on_hidden(GtkWidget*, gpointer self);
    static void on_active_changed(GtkWindow*, GParamSpec*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    // Notes who started each navigation; decides nothing.
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*,
                                     WebKitPolicyDecisionType, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer self);
    static gboolean on_scroll(GtkWidget*, GdkEventScroll*, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*,
                                   gpointer self);
    static gboolean on_tls_error(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags,
                                 gpointer self);

    std::string label_;
    GtkWindow* window_ = nullptr;       // a toplevel: GTK holds it until destroyed
    GObjectPtr<GtkWindow> window_ref_;  // ours, so window_ stays valid as long as this
    WebKitWebView* view_ = nullptr;     // owned by the window
    WebKitWebContext* context_ = nullptr;
    HiddenMemory* hidden_memory_ = nullptr;  // the context's
    GTlsCertificate* trusted_ = nullptr;
    WindowHooks hooks_;
    std::string start_address_;
    std::string waiting_page_address_;  // the shell's own page
    // The address of the program's last load (without its fragment) until its navigation is
    // decided, and the navigations lately decided, marked when the program or the user started
    // them.
    std::optional<std::string> program_load_;
    RecentAddresses started_;
    // Whether the navigation last decided, and the main frame's load under way, were started so
    // (FailedLoad::started_here).
    bool last_decided_here_ = false;
    bool load_started_here_ = false;
    // A failed load the web view is about to show its error page for, until that commits, and
    // whether the page shown is such an error page.
    std::optional<std::string> error_page_for_;
    bool shows_error_page_ = false;
    // Why the shell itself ended the web process, for the one warning of that end.
    std::optional<std::string> ended_by_shell_;
    std::unique_ptr<PageChannel> channel_;     // none when pages get no interface object
    std::unique_ptr<ImagePaste> image_paste_;  // none without an image paste policy
    // None without a navigation policy.
    std::unique_ptr<TopDocumentGuard> navigation_;
    SignalConnections signals_;  // last: disconnected before anything they reach goes
};

}  // namespace webshell::gtk
