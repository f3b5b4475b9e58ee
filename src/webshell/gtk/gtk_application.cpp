#include "webshell/gtk/gtk_application.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include "webshell/common/messages.hpp"
#include "webshell/common/page_event_queue.hpp"
#include "webshell/gtk/desktop/activation_token.hpp"
#include "webshell/gtk/desktop/autostart_entry.hpp"
#include "webshell/gtk/desktop/coalesced_reveals.hpp"
#include "webshell/gtk/desktop/gtk_tray.hpp"
#include "webshell/gtk/desktop/launch_application.hpp"
#include "webshell/gtk/desktop/launch_requests.hpp"
#include "webshell/gtk/desktop/launcher_entry.hpp"
#include "webshell/gtk/desktop/launcher_save_progress.hpp"
#include "webshell/gtk/desktop/paced_opens.hpp"
#include "webshell/gtk/glib/glib_log.hpp"
#include "webshell/gtk/glib/main_thread.hpp"
#include "webshell/gtk/glib/pixbuf.hpp"
#include "webshell/gtk/view/color_scheme_follower.hpp"
#include "webshell/gtk/view/gtk_downloads.hpp"
#include "webshell/gtk/view/gtk_window.hpp"
#include "webshell/gtk/view/network_process_watch.hpp"
#include "webshell/gtk/view/page_channel.hpp"
#include "webshell/gtk/view/preferences_dialog.hpp"
#include "webshell/gtk/view/web_context.hpp"
#include "webshell/gtk/view/web_notifications.hpp"
#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

constexpr int kLargestWindowIcon = 256;

// How long an exit waits for downloads in progress to stop: a log-out must not be held.
constexpr auto kExitDownloadWait = std::chrono::milliseconds(1500);

// How long a hidden start waits for a tray to show the icon before it shows the window: at
// login the panel may come up after the program.
constexpr auto kTrayWait = std::chrono::seconds(5);

// The application state that handles share. Lives until the process ends.
class GtkShell : public Shell, public std::enable_shared_from_this<GtkShell> {
  public:
    GtkShell(Builder builder, AppContext context, GObjectPtr<GtkApplication> app,
             std::vector<std::string> arguments)
        : builder_(std::move(builder)),
          context_(std::move(context)),
          app_(std::move(app)),
          arguments_(std::move(arguments)),
          page_events_([this] { post_to_main([this] { drain_page_events(); }); }),
          bus_(std::make_unique<EventBus>(
              [this](OutgoingPageEvent event) { to_pages(std::move(event)); })) {
        channel_.scripts = make_page_channel_scripts(context_.config.names);
        channel_.own_scheme = context_.config.names.own_scheme;
        channel_.rules = &context_.access_rules;
        channel_.bus = bus_.get();
        channel_.identity = &context_.config.identity;
        channel_.pages_listen = [this](std::string_view name) {
            std::lock_guard lock(mutex_);
            return window_ && window_->pages_listen(name);
        };
    }

    const std::map<std::string, EmbeddedAsset>& assets() const { return context_.assets; }
    const ShellConfig& config() const { return context_.config; }
    bool private_browsing() const { return context_.config.window.private_browsing; }
    void set_web_context(std::unique_ptr<WebContext> web) {
        web_ = std::move(web);
        downloads_ = std::make_unique<GtkDownloads>(
            web_->get(), &builder_.downloads, context_.config.names.download_temp_prefix,
            context_.config.names.own_scheme, [this] { return shared_from_this(); },
            &save_progress_);
        network_ = std::make_unique<NetworkProcessWatch>([this] { network_process_lost(); });
        notifications_ = WebNotifications::create(
            web_->get(), &builder_.notifications, context_.config.identity.product_name,
            context_.config.pacing.notifications, [this] { return shared_from_this(); });
    }

    std::shared_ptr<Window> window(std::string_view label) override {
        std::lock_guard lock(mutex_);
        if (window_ && window_->label() == label) return window_;
        return nullptr;
    }

    void request_exit(int code) override {
        const bool taken = run_on_main([this, code] { exit_through_loop(code, true); });
        // The loop can no longer take it: end at once with the same status.
        if (!taken) std::_Exit(code);
    }

    const Image& default_window_icon() const override { return context_.default_window_icon; }

    EventBus& event_bus() override { return *bus_; }
    MaybeError open_with_default_handler(const std::string& address) override {
        return opens_->open(address);
    }
    void reveal_file(const std::string& path) override { reveals_->reveal(path); }
    void set_launcher_count(std::int64_t count) override {
        post_to_main([this, count] { launcher_.set_count(count); });
    }

    void set_color_scheme(ColorScheme scheme) override {
        run_on_main([this, scheme] { look_.choose(scheme); });
    }

    MaybeError set_start_at_login(bool on) override {
        AutostartEntry entry{
            context_.config.identity.bundle_identifier, context_.config.identity.product_name, {}};
        if (on) {
            auto program = running_program();
            if (!program) return std::string("the system does not tell where the program is");
            entry.program = *program;
        }
        return keep_autostart_entry(entry, on);
    }

    Result<MenuItemHandle> create_menu_item(const MenuItemSpec& wanted) override {
        std::weak_ptr<GtkShell> weak = weak_from_this();
        return make_menu_item(wanted, [weak](const std::string& id) {
            if (auto self = weak.lock()) self->menu_activated(id);
        });
    }
    Result<MenuHandle> create_menu(const std::vector<MenuEntry>& entries) override {
        return make_menu(entries);
    }
    MaybeError add_tray_icon(const TrayIconSpec& wanted) override {
        return tray_icons_.add(wanted);
    }

    [[noreturn]] void run(RunEventHandler handler) {
        record_main_thread();
        handler_ = std::move(handler);
        GApplication* app = G_APPLICATION(app_.get());
        g_signal_connect(app, "startup", G_CALLBACK(on_startup), this);
        g_signal_connect(app, "activate", G_CALLBACK(on_activate), this);
        g_signal_connect(app, "handle-local-options", G_CALLBACK(on_local_options), this);
        add_launch_options(app, !builder_.preferences.rows.empty());
        std::vector<char*> argv;
        for (std::string& argument : arguments_) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int status = g_application_run(app, static_cast<int>(argv.size() - 1), argv.data());
        // Before the engine's processes go, or they would write on after the program has ended.
        if (downloads_) downloads_->cancel_running(kExitDownloadWait);
        mark_main_loop_ended();
        launcher_.detach();
        page_events_.close();
        reveals_->stop();
        opens_->stop();
        if (!started_) {
            // A second launch: the running instance got the reopen; this process is done.
            std::exit(status);
        }
        RunEvent exit_event{RunEventKind::Exit, exit_code_, false};
        dispatch(exit_event);
        std::shared_ptr<GtkShellWindow> window;
        {
            std::lock_guard lock(mutex_);
            window.swap(window_);
        }
        if (window) window->destroy();
        tray_icons_.remove_all();
        std::exit(status != 0 ? status : exit_code_);
    }

  private:
    void dispatch(RunEvent& event) {
        if (handler_) handler_(shared_from_this(), event);
    }

    // Main thread, while the loop runs. Once an exit is under way, later requests are answered
    // by it: a second signal or Ctrl+Q neither runs the handler again nor changes the status.
    void exit_through_loop(int code, bool may_prevent) {
        if (exiting_) return;
        RunEvent event{RunEventKind::ExitRequested, code, false, may_prevent};
        dispatch(event);
        if (may_prevent && event.prevent_exit) return;
        exiting_ = true;
        exit_code_ = code;
        g_application_quit(G_APPLICATION(app_.get()));
    }

    // SIGTERM (a log-out), SIGINT and SIGHUP end the program as Ctrl+Q does, with status 0, so
    // that the tray's folder goes and website data is written. GLib turns them into sources of
    // the main loop; they stay until the process ends, so a signal that comes while the exit
    // path runs is taken and ignored rather than ending the process half way.
    void stop_on_signals() {
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            g_unix_signal_add(signal, on_stop_signal, this);
        }
    }

    static gboolean on_stop_signal(gpointer data) {
        auto* self = static_cast<GtkShell*>(data);
        if (!self->exiting_) log::debug("stopping on a signal");
        // A log-out must not wait for the program: this request cannot be prevented.
        self->exit_through_loop(0, false);
        return G_SOURCE_CONTINUE;
    }

    std::shared_ptr<GtkShellWindow> current_window() {
        std::lock_guard lock(mutex_);
        return window_;
    }

    // Main thread. The engine starts a new network process by itself; what the lost one was
    // doing is ended here, and the page comes back with one warning.
    void network_process_lost() {
        const std::size_t failed = downloads_ ? downloads_->fail_running() : 0;
        std::string ended = "the network process ended";
        if (failed > 0) ended += " (" + std::to_string(failed) + " download(s) in progress failed)";
        std::shared_ptr<GtkShellWindow> window = current_window();
        if (window) {
            window->network_process_lost(ended);
        } else {
            log::warning(ended);
        }
    }

    void menu_activated(const std::string& id) {
        if (builder_.menu_handler) builder_.menu_handler(shared_from_this(), id);
    }

    static void on_startup(GApplication* app, gpointer data) {
        auto* self = static_cast<GtkShell*>(data);
        self->started_ = true;
        self->stop_on_signals();
        if (auto icon = pixbuf_from(self->context_.default_window_icon)) {
            // Window managers and panels pick the size they draw from this list. Scaled down
            // with area averaging: as smooth as the slowest filter at these factors, at a third
            // of its cost on the start-up path. Nothing above 256 px: GTK holds every entry for
            // the whole run, and nothing draws one larger.
            const int original = gdk_pixbuf_get_width(icon.get());
            GObjectListPtr list;
            auto append = [&](GdkPixbuf* owned) {
                list.reset(g_list_append(list.release(), owned));
            };
            for (int size : {16, 24, 32, 48, 64, 128, 256}) {
                if (size >= original) break;
                append(gdk_pixbuf_scale_simple(icon.get(), size, size, GDK_INTERP_BILINEAR));
            }
            if (original <= kLargestWindowIcon) append(GDK_PIXBUF(g_object_ref(icon.get())));
            gtk_window_set_default_icon_list(list.get());
        }
        // The shell lives until the process ends, so the action may point at it for good.
        GObjectPtr<GSimpleAction> quit(g_simple_action_new("quit", nullptr));
        g_signal_connect(quit.get(), "activate",
                         G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
                             static_cast<GtkShell*>(d)->request_exit(0);
                         }),
                         self);
        g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit.get()));
        const char* quit_accels[] = {"<Primary>q", nullptr};
        gtk_application_set_accels_for_action(GTK_APPLICATION(app), "app.quit", quit_accels);
        if (!self->builder_.preferences.rows.empty()) {
            GObjectPtr<GSimpleAction> preferences(g_simple_action_new(kPreferencesAction, nullptr));
            g_signal_connect(preferences.get(), "activate",
                             G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
                                 static_cast<GtkShell*>(d)->open_preferences();
                             }),
                             self);
            g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(preferences.get()));
            const char* preferences_accels[] = {"<Primary>comma", nullptr};
            gtk_application_set_accels_for_action(GTK_APPLICATION(app), "app.preferences",
                                                  preferences_accels);
        }
        // Registered on the session bus by now: the desktop services can be reached.
        self->launcher_.attach(g_application_get_dbus_connection(app));
        self->notifications_->attach(app);
        // Before the window: its first page paints in the look.
        self->look_.start(g_application_get_dbus_connection(app),
                          self->context_.config.color_scheme);
    }

    // The launching process, its options parsed. A launch while the program runs hands its
    // request over and ends; the first instance keeps it for its activation.
    static gint on_local_options(GApplication* app, GVariantDict* options, gpointer data) {
        auto* self = static_cast<GtkShell*>(data);
        const LaunchRequest request = launch_request_of(options);
        if (!request.hidden && !request.preferences) return -1;
        GErrorPtr error;
        if (!g_application_register(app, nullptr, into(error))) {
            log::warning(std::string("cannot register the application: ") + message_of(error));
            return 1;
        }
        if (!g_application_get_is_remote(app)) {
            self->request_ = request;
            return -1;  // activates this, the first instance
        }
        if (request.preferences) {
            g_action_group_activate_action(G_ACTION_GROUP(app), kPreferencesAction, nullptr);
            // Sent before this process ends.
            g_dbus_connection_flush_sync(g_application_get_dbus_connection(app), nullptr, nullptr);
        }
        // --hidden alone: the running instance stays as it is.
        return 0;
    }

    static void on_activate(GApplication*, gpointer data) {
        auto* self = static_cast<GtkShell*>(data);
        if (self->ready_) {
            RunEvent event{RunEventKind::Reopen, 0, false};
            self->dispatch(event);
            return;
        }
        self->ready_ = true;
        self->create_window();
        if (self->builder_.setup) {
            if (auto error = self->builder_.setup(self->shared_from_this())) {
                exit_fatally(setup_failure_message(*error));
            }
        }
        RunEvent event{RunEventKind::Ready, 0, false};
        self->dispatch(event);
        // The setup step has put the icon in the tray, or tried to.
        if (self->request_.hidden) self->show_unless_in_tray();
        if (self->request_.preferences) self->open_preferences();
    }

    // A hidden start needs a tray to come back from: without one the window shows.
    void show_unless_in_tray() {
        tray_icons_.when_in_tray(kTrayWait, [this](bool in_tray) {
            if (in_tray) return log::debug("the window stays hidden: a tray shows the icon");
            log::debug("no tray shows the icon: the window shows despite --hidden");
            if (auto window = current_window())
                log::warn_if_failed("cannot show the window", window->show());
        });
    }

    // Main thread.
    void open_preferences() {
        if (!preferences_) {
            preferences_ = std::make_unique<PreferencesDialog>(
                &builder_.preferences,
                [weak = weak_from_this()]() -> ShellHandle { return weak.lock(); });
        }
        std::shared_ptr<GtkShellWindow> window = current_window();
        preferences_->present(window ? window->gtk_window() : nullptr);
    }

    // Any thread; the web views are reached on the main thread. The event is queued and the
    // call returns at once (only a full queue holds an emitter off the main thread), so a burst
    // reaches each page in one call instead of one main-loop round trip per event. The main
    // thread never waits for the bus's worker, so a listener that emits cannot deadlock with it.
    // Events from the main thread queue too: the answers to a page's calls go back before the
    // events those calls sent, as they did when every call was its own message.
    void to_pages(OutgoingPageEvent event) {
        page_events_.push(std::move(event), !on_main_thread());
    }

    void drain_page_events() {
        const std::vector<OutgoingPageEvent> events = page_events_.take_all();
        if (events.empty()) return;
        if (auto window = current_window()) window->deliver(events);
    }

    void create_window() {
        WindowHooks hooks{&builder_.page_load,
                          &builder_.window_event_hooks,
                          &builder_.navigation,
                          &builder_.failed_load,
                          &builder_.web_process_end,
                          &builder_.zoom_changed,
                          [weak = weak_from_this()](const std::string& address) -> MaybeError {
                              auto self = weak.lock();
                              if (!self) return std::string("the shell has ended");
                              return self->open_with_default_handler(address);
                          },
                          notifications_.get()};
        hooks.image_paste = &builder_.image_paste;
        const PageChannelShared* channel =
            context_.config.page.offer_page_interface ? &channel_ : nullptr;
        WindowSettings settings = context_.config.window;
        if (request_.hidden) settings.visible = false;
        auto window = GtkShellWindow::create(app_.get(), *web_, settings, hooks, channel);
        std::lock_guard lock(mutex_);
        window_ = std::move(window);
    }

    Builder builder_;
    AppContext context_;
    GObjectPtr<GtkApplication> app_;
    std::vector<std::string> arguments_;              // the command line, for GApplication to parse
    LaunchRequest request_;                           // the first instance's own command line
    std::unique_ptr<PreferencesDialog> preferences_;  // from its first opening
    std::unique_ptr<WebContext> web_;
    std::unique_ptr<GtkDownloads> downloads_;
    std::unique_ptr<NetworkProcessWatch> network_;
    RunEventHandler handler_;
    bool started_ = false;  // false in a second launch, which only forwards the reopen
    bool ready_ = false;
    bool exiting_ = false;  // main thread: the loop has been asked to end
    int exit_code_ = 0;
    std::mutex mutex_;
    // The one window, from the first activation until the exit.
    std::shared_ptr<GtkShellWindow> window_;
    TrayIcons tray_icons_{context_.config.identity.bundle_identifier};
    PageEventQueue page_events_;
    const std::shared_ptr<CoalescedReveals> reveals_ =
        std::make_shared<CoalescedReveals>(context_.config.pacing.reveal_interval);
    const std::shared_ptr<PacedOpens> opens_ =
        std::make_shared<PacedOpens>(context_.config.pacing.opens);
    LauncherEntry launcher_{context_.config.identity.bundle_identifier};
    LauncherSaveProgress save_progress_{launcher_};
    std::shared_ptr<WebNotifications> notifications_;
    ColorSchemeFollower look_;
    std::unique_ptr<EventBus> bus_;  // after everything its sink reaches
    PageChannelShared channel_;
};

class GtkApp : public Application {
  public:
    explicit GtkApp(std::shared_ptr<GtkShell> shell) : shell_(std::move(shell)) {}
    [[noreturn]] void run(RunEventHandler handler) override { shell_->run(std::move(handler)); }

  private:
    std::shared_ptr<GtkShell> shell_;
};

}  // namespace

Result<std::unique_ptr<Application>> create_application(Builder builder, AppContext context,
                                                        const LaunchOptions& options) {
    if (options.fail_creation) return Error{"test fault: create"};
    log_through_glib(context.config.names.log_domain);
    if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};
    const std::string& id = context.config.identity.bundle_identifier;
    if (!g_application_id_is_valid(id.c_str())) return Error{"invalid application id " + id};
    g_set_prgname(id.c_str());
    g_set_application_name(context.config.identity.product_name.c_str());

    GObjectPtr<GtkApplication> app(launch_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    // The assets live in the shell's context, which outlives the web context that serves them.
    auto shell = std::make_shared<GtkShell>(std::move(builder), std::move(context), std::move(app),
                                            options.arguments);
    WebContextOptions web_options;
    web_options.application_id = id;
    web_options.own_scheme = shell->config().names.own_scheme;
    web_options.trusted_certificate_file = options.trusted_certificate_file;
    web_options.private_browsing = shell->private_browsing();
    web_options.assets = &shell->assets();
    web_options.spelling_languages = shell->config().page.spelling_languages;
    web_options.web_process_extensions = installed_web_process_extensions();
    auto web = WebContext::create(web_options);
    if (!web) return Error{web.error()};
    shell->set_web_context(std::move(web.value()));
    return std::unique_ptr<Application>(new GtkApp(std::move(shell)));
}

}  // namespace webshell::gtk
