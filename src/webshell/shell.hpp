// The window shell as the features see it. Backends (GTK today) implement these interfaces;
// feature code never sees a toolkit type. One header a concept: the window (window.hpp), the page
// channel (event_bus.hpp), downloads (downloads.hpp), navigation (navigation.hpp), notifications
// (notifications.hpp), the tray (tray.hpp), the desktop's handlers (desktop.hpp) and the run loop
// (application.hpp); this one is the handle that joins them.
#pragma once

#include <memory>
#include <string_view>

#include "webshell/appearance.hpp"
#include "webshell/desktop.hpp"
#include "webshell/event_bus.hpp"
#include "webshell/image.hpp"
#include "webshell/shell_handle.hpp"
#include "webshell/tray.hpp"
#include "webshell/window.hpp"

namespace webshell {

// The application-wide handle given to every hook, listener and action. Shared, any thread.
class Shell : public Desktop, public TrayHost {
  public:
    virtual std::shared_ptr<Window> window(std::string_view label) = 0;
    // Ends the application through the run loop with this status.
    virtual void request_exit(int code) = 0;
    virtual const Image& default_window_icon() const = 0;
    // The channel of named events between pages and native code.
    virtual EventBus& event_bus() = 0;
    // Every window and page takes the look at once.
    virtual void set_color_scheme(ColorScheme scheme) = 0;
    // Whether the desktop starts the program, hidden, when the user logs in.
    virtual MaybeError set_start_at_login(bool on) = 0;
};

}  // namespace webshell
