// The application and its run loop: what the program registers before it exists, and what it
// hears while it runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "webshell/clipboard.hpp"
#include "webshell/downloads.hpp"
#include "webshell/navigation.hpp"
#include "webshell/notifications.hpp"
#include "webshell/preferences.hpp"
#include "webshell/result.hpp"
#include "webshell/shell_handle.hpp"
#include "webshell/window.hpp"

namespace webshell {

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
using RunEventHandler = std::function<void(const ShellHandle&, RunEvent&)>;
// Called on the main thread with the id of every activated item of every menu of the application.
using MenuHandler = std::function<void(const ShellHandle&, const std::string& id)>;

// Registrations made before the application exists.
struct Builder {
    SetupStep setup;
    PageLoadHook page_load;
    std::vector<WindowEventHook> window_event_hooks;
    MenuHandler menu_handler;
    DownloadHooks downloads;
    NavigationPolicy navigation;
    FailedLoadPolicy failed_load;
    WebProcessEndPolicy web_process_end;
    ZoomHook zoom_changed;
    NotificationHooks notifications;
    ImagePastePolicy image_paste;
    PreferencesWindow preferences;
};

class Application {
  public:
    virtual ~Application() = default;
    // Runs the event loop on the calling (main) thread until the application exits, then
    // ends the process with the exit status.
    [[noreturn]] virtual void run(RunEventHandler handler) = 0;
};

}  // namespace webshell
