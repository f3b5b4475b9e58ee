// The window shell as the features see it. Backends (GTK today) implement these interfaces;
// feature code never sees a toolkit type.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/access_check.hpp"
#include "webshell/app_context.hpp"
#include "webshell/event_bus.hpp"
#include "webshell/notifications.hpp"
#include "webshell/result.hpp"
#include "webshell/tray.hpp"

namespace webshell {

// A window and its web view. Every operation may be called from any thread; off the main
// thread it is carried out on the main thread and the call returns when it is done.
class Window {
  public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;
    virtual MaybeError show() = 0;
    virtual MaybeError hide() = 0;
    virtual MaybeError unminimize() = 0;
    virtual MaybeError set_focus() = 0;
    // Starts the script in the top-level document; its result is never waited for.
    virtual MaybeError eval(const std::string& script) = 0;
    // Loads the window's start address again; with a fragment ("/calendar"), in place of the
    // start address's own.
    virtual MaybeError load_start_address(std::optional<std::string> fragment) = 0;
    // Whether the window shows the web view's own page for a load that failed, and so no page
    // that could act on a script of the program.
    virtual bool shows_error_page() = 0;
};

// What open_with_default_handler answers for an address it dropped. The shell has told the log
// already, once when drops begin and with a count when they end, so a caller should not warn
// again: a page that floods the desktop with addresses must not flood the log either.
inline constexpr std::string_view kOpenDropped = "dropped: opened too often";
inline bool open_was_dropped(const MaybeError& error) {
    return error && *error == kOpenDropped;
}

// The application-wide handle given to every hook, listener and action. Shared, any thread.
class Shell {
  public:
    virtual ~Shell() = default;
    virtual std::shared_ptr<Window> window(std::string_view label) = 0;
    // Ends the application through the run loop with this status.
    virtual void request_exit(int code) = 0;
    virtual const Image& default_window_icon() const = 0;
    // The channel of named events between pages and native code.
    virtual EventBus& event_bus() = 0;

    // The desktop's own handlers. Both return at once and never wait for what they start.
    // Opens the address with the user's default handler for its scheme. Opens are paced (a
    // burst of 10, then 5 a second) and an address opened less than a second ago is not opened
    // again: a dropped one answers kOpenDropped, and the shell tells the log about drops itself.
    virtual MaybeError open_with_default_handler(const std::string& address) = 0;
    // Shows the file in the file manager, selected where the file manager can. Files saved in
    // quick succession are shown together: at most one file-manager window every two seconds.
    virtual void reveal_file(const std::string& path) = 0;
    // The count on the application's launcher icon (docks, task managers); 0 or less shows
    // none. Any thread; returns at once.
    virtual void set_launcher_count(std::int64_t count) = 0;

    // Menus and tray icons. Main-thread operations; from another thread they are carried out
    // on the main thread and return when done.
    virtual Result<MenuItemHandle> create_menu_item(const MenuItemSpec& wanted) = 0;
    virtual Result<MenuHandle> create_menu(const std::vector<MenuEntry>& entries) = 0;
    // The shell keeps the icon, and with it the menu and its items, until the application ends.
    virtual MaybeError add_tray_icon(const TrayIconSpec& wanted) = 0;
};
using ShellHandle = std::shared_ptr<Shell>;

enum class LoadPhase { Started, Finished };
struct PageLoad {
    std::string url;
    LoadPhase phase = LoadPhase::Started;
};

// What a window tells its hooks. Drops on a web view are the page's, so there is no event for
// them.
enum class WindowEventKind {
    Resized,
    Moved,
    CloseRequested,
    Destroyed,
    Focused,
    ScaleFactorChanged,
    ThemeChanged,
};
struct WindowEvent {
    WindowEventKind kind = WindowEventKind::Resized;
    // Set by a hook to keep a requested close from happening.
    bool prevent_close = false;
};

// A stop the desktop asks for (SIGTERM at log-out, SIGINT, SIGHUP) goes the way of an exit
// request with status 0: ExitRequested, which cannot be prevented, then Exit.
enum class RunEventKind { Ready, Reopen, ExitRequested, Exit };
struct RunEvent {
    RunEventKind kind = RunEventKind::Ready;
    int exit_code = 0;  // ExitRequested, Exit
    // ExitRequested: set by the handler to keep running. Ignored when may_prevent is false: a
    // log-out must not wait for the program.
    bool prevent_exit = false;
    bool may_prevent = true;
};

using SetupStep = std::function<MaybeError(const ShellHandle&)>;
using PageLoadHook = std::function<void(Window&, const PageLoad&)>;
using WindowEventHook = std::function<void(Window&, WindowEvent&)>;
using RunEventHandler = std::function<void(const ShellHandle&, RunEvent&)>;
// Called on the main thread with the id of every activated item of every menu of the application.
using MenuHandler = std::function<void(const ShellHandle&, const std::string& id)>;

// Every download a web view starts (an export's object address, an attachment answer, a
// download link) passes here. `accept` decides at once whether it may happen at all; an
// accepted one is written into a temporary file of `folder()` and, when complete, handed to
// `finished`, which names it. Refused, failed, cancelled and short downloads leave nothing.
enum class DownloadCause {
    TopDocumentAnswer,  // the answer to the top document's own navigation
    FrameAnswer,        // the answer to a frame's navigation
    // No answer came first: a link with a download attribute, which WebKit turns into a
    // download at once, and only for content of the linking document's own origin.
    Link,
};
struct DownloadRequest {
    std::string window_label;  // the window whose web view started it; empty when none did
    // The top document of that web view, as last committed; nothing when it has none yet.
    std::optional<CallerOrigin> top_document;
    // Whose content the address is (content_origin); nothing for data: and the like.
    std::optional<CallerOrigin> source;
    std::string address;
    // How the view came to it (WebKit does not say which frame started a download).
    DownloadCause cause = DownloadCause::Link;
    // A navigation the user started, in any frame, led here.
    bool user_started = false;
};
struct DownloadVerdict {
    bool accepted = false;
    std::string why;  // for the log, when refused
};
struct CompletedDownload {
    std::string temp_file;  // complete; the hook owns it
    std::string address;
    std::string suggested_name;  // the server's or the link's name for it
    std::uint64_t size = 0;
};
struct DownloadHooks {
    // Nothing set refuses every download.
    std::function<DownloadVerdict(const DownloadRequest&)> accept;
    // The folder to download into; nothing refuses the download.
    std::function<std::optional<std::string>()> folder;
    // Main thread, for accepted downloads: it was taken (said when it starts and again when
    // writing begins); or it ended without a file (the
    // temporary file is gone already), `error` being the system's reason (an errno value) when
    // one is known, else 0.
    std::function<void(const ShellHandle&, const std::string& address)> started;
    std::function<void(const ShellHandle&, const std::string& address, int error)> failed;
    std::function<void(const ShellHandle&, const CompletedDownload&)> finished;
};

// A navigation in a window's web view (a link, a form, a script, a server's redirect, the
// shell's own loads), asked about before anything is requested. The verdict is for the window's
// top document: a frame's own navigations load whatever it is. New windows are not asked about.
struct NavigationRequest {
    std::string window_label;
    std::string address;
    // Whose content the address is (content_origin); nothing for about:, data: and the like.
    std::optional<CallerOrigin> target;
    // The top document the window shows, as last committed; nothing before the first.
    std::optional<CallerOrigin> top_document;
    // A click, a key or a form submission started it, in any frame of the page.
    bool user_action = false;
    // A server's answer to a navigation already under way sent it here.
    bool redirect = false;
    // The frames below the top document that the user pressed a key or button in since it was
    // committed. A frame of another site can move the top document only after that, and
    // nothing says whether a navigation is the top document's own or such a frame's.
    std::vector<CallerOrigin> touched_frames;
};
enum class NavigationVerdict {
    Load,         // in the window
    OpenOutside,  // with the system's handler for its scheme, not in the window
    Drop,
};
// Called on the main thread. Nothing set loads every navigation.
using NavigationPolicy = std::function<NavigationVerdict(const NavigationRequest&)>;

// A page that could not be loaded as a window's top document.
struct FailedLoad {
    std::string window_label;
    std::string address;
    // Whose content the address is (content_origin).
    std::optional<CallerOrigin> target;
    // It failed for want of a connection (none, name not found, refused, reset, timed out), not
    // for a certificate, a cancellation or the like. An HTTP error status is no failure at all.
    bool network = false;
    // The program or the user started the load (the start address, a reload, the waiting
    // page's return, a click or key of the user's), or a server redirected one of those; not a
    // page's own script or one of its frames.
    bool started_here = false;
    // The window's start address.
    std::string start_address;
};
// Whether the window shows the shell's waiting page in its place, which goes back to the start
// address once the service answers; otherwise the web view shows its error page. Called on the
// main thread; nothing set: never.
using FailedLoadPolicy = std::function<bool(const FailedLoad&)>;

// Registrations made before the application exists.
struct Builder {
    SetupStep setup;
    PageLoadHook page_load;
    std::vector<WindowEventHook> window_event_hooks;
    MenuHandler menu_handler;
    DownloadHooks downloads;
    NavigationPolicy navigation;
    FailedLoadPolicy failed_load;
    NotificationHooks notifications;
};

class Application {
  public:
    virtual ~Application() = default;
    // Runs the event loop on the calling (main) thread until the application exits, then
    // ends the process with the exit status.
    [[noreturn]] virtual void run(RunEventHandler handler) = 0;
};

}  // namespace webshell
