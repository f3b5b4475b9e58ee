// A window and its web view as the features see it, and what the window tells their hooks.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "webshell/result.hpp"

namespace webshell {

// Every operation may be called from any thread; off the main thread it is carried out on the
// main thread and the call returns when it is done.
class Window {
  public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;
    virtual MaybeError show() = 0;
    virtual MaybeError hide() = 0;
    virtual MaybeError unminimize() = 0;
    virtual MaybeError set_focus() = 0;
    // Marks the window as wanting the user's attention (the task bar highlights it) until the
    // user focuses it; only while it is shown and not the focused window, else nothing happens.
    virtual MaybeError request_attention() = 0;
    // Starts the script in the top-level document; its result is never waited for.
    virtual MaybeError eval(const std::string& script) = 0;
    // Loads the window's start address again; with a fragment ("/calendar"), in place of the
    // start address's own.
    virtual MaybeError load_start_address(std::optional<std::string> fragment) = 0;
    // Whether the window shows the web view's own page for a load that failed, and so no page
    // that could act on a script of the program.
    virtual bool shows_error_page() = 0;
};

// A page the window's top document finished loading.
struct PageLoad {
    std::string url;
};

// What a window tells its hooks. Drops on a web view are the page's, so there is no event for
// them.
enum class WindowEventKind {
    CloseRequested,
};
struct WindowEvent {
    WindowEventKind kind = WindowEventKind::CloseRequested;
    // Set by a hook to keep a requested close from happening.
    bool prevent_close = false;
};

// The process behind a window's web view ended: a crash, the system reclaiming memory, or the
// shell ending it after the network process's end.
struct WebProcessEnd {
    std::string window_label;
    // The top document it showed as last committed, or the start address before any.
    std::string address;
};
enum class WebProcessRecovery { ReloadPage, ShowWaitingPage };
struct WebProcessVerdict {
    WebProcessRecovery recovery = WebProcessRecovery::ReloadPage;
    std::string why;  // for the log, after what ended ("again within 10 s of its reload")
};
// What the window shows in place of the page that went. Called on the main thread; nothing
// set: the page is loaded again.
using WebProcessEndPolicy = std::function<WebProcessVerdict(const WebProcessEnd&)>;

using PageLoadHook = std::function<void(Window&, const PageLoad&)>;
using WindowEventHook = std::function<void(Window&, WindowEvent&)>;
// The user set the window's zoom to this level, with the zoom keys or the wheel (a page's own
// call does not count). Called on the main thread.
using ZoomHook = std::function<void(Window&, double zoom_level)>;

}  // namespace webshell
