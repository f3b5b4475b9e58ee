#pragma once

// Internal to the rig: a short-lived Xlib connection that survives X errors and a vanished server.
#include <X11/Xlib.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvan::test::x11 {

// Each query opens its own connection and closes it again, so nothing is shared between threads and
// a display server that dies only fails the calls made on it: errors are trapped instead of ending
// the test process, as Xlib would by default.
class Connection {
  public:
    // nullptr if the display cannot be opened.
    static std::unique_ptr<Connection> open(const std::string& display);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* get() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

    // Waits for every request sent so far to be processed; false if any of them (since the last
    // call) failed or the connection is lost.
    bool sync_ok();
    bool lost() const { return lost_; }

    // A 32-bit property (CARDINAL, ATOM, WINDOW, ...) of any type, as its items.
    std::optional<std::vector<unsigned long>> longs(Window window, const char* property);
    // A text property: UTF8_STRING as it is, STRING converted from Latin-1.
    std::optional<std::string> text(Window window, const char* property);
    std::optional<std::vector<Window>> children(Window window);
    std::optional<Window> parent(Window window);
    // A client message to the root window, the way pagers and task bars ask the window manager.
    bool message_to_wm(Window window, const char* type, const std::array<long, 5>& data);

  private:
    struct XFreeData {
        void operator()(unsigned char* data) const { XFree(data); }
    };
    // A property as the server holds it; nothing when it is missing or could not be read.
    struct Property {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        std::unique_ptr<unsigned char, XFreeData> data;
    };
    // max_items: how many 32-bit units to read at most.
    std::optional<Property> property(Window window, const char* name, long max_items);

    explicit Connection(Display* display) : display_(display) {}
    static void on_io_error(Display* display, void* self);

    Display* display_;
    bool lost_ = false;
};

// The name the running window manager publishes (_NET_SUPPORTING_WM_CHECK / _NET_WM_NAME).
std::optional<std::string> window_manager_name(const std::string& display);

}  // namespace dorvan::test::x11
