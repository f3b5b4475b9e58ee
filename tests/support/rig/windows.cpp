/*
 * Finds, describes and acts on top-level windows over a connection opened for the one call or
 * poll. Lookups go from the root's children down to the client windows, whose titles are compared
 * and whose properties read_info gathers into a WindowInfo. Actions are client messages that ask
 * the window manager to do something, so success there means sent, not done. activate_window goes
 * further and polls until the focus has arrived, and send_keys builds on that.
 */
#include "support/rig/windows.hpp"

#include <X11/Xutil.h>

#include <algorithm>
#include <sstream>

#include "support/rig/x11_connection.hpp"
#include "support/wait/wait.hpp"

namespace dorvan::test {
namespace {

using x11::Connection;

// How deep below a root child the client window may sit: openbox puts it one level into its frame.
constexpr int kClientSearchDepth = 3;

// A window the window manager manages carries WM_STATE.
bool has_wm_state(Connection& x, Window window) {
    auto state = x.longs(window, "WM_STATE");
    return state && !state->empty();
}

// Depth-first, and the window itself is tested before its children, so the outermost window with
// WM_STATE wins and each root child gives at most one client. With a depth of 3 the search reaches
// three levels below the starting window.
std::optional<Window> client_below(Connection& x, Window window, int depth) {
    if (has_wm_state(x, window)) return window;
    if (depth == 0) return std::nullopt;
    auto kids = x.children(window);
    if (!kids) return std::nullopt;
    for (Window kid : *kids) {
        if (auto client = client_below(x, kid, depth - 1)) return client;
    }
    return std::nullopt;
}

// Managed clients live in frames; a hidden (withdrawn) client has been handed back to the root
// window without a frame. Override-redirect windows (menus, tooltips) are never clients.
std::vector<Window> client_windows(Connection& x) {
    std::vector<Window> clients;
    auto tops = x.children(x.root());
    if (!tops) return clients;
    std::optional<Window> wm_check;
    // The window manager's own check window can be a child of the root too, and without WM_STATE
    // it would pass for a hidden client.
    if (auto check = x.longs(x.root(), "_NET_SUPPORTING_WM_CHECK"); check && !check->empty()) {
        wm_check = (*check)[0];
    }
    for (Window top : *tops) {
        if (wm_check && top == *wm_check) continue;
        XWindowAttributes attributes{};
        const Status status = XGetWindowAttributes(x.get(), top, &attributes);
        // Windows can vanish between the listing and this request. sync_ok also clears the error
        // count, so one lost window does not spoil the check of the next.
        if (!x.sync_ok() || status == 0 || attributes.override_redirect) continue;
        if (auto client = client_below(x, top, kClientSearchDepth)) {
            clients.push_back(*client);
        } else if (attributes.c_class == InputOutput) {
            // Nothing below carries WM_STATE, so this may be a withdrawn client. InputOnly windows
            // can't show anything and are left out.
            clients.push_back(top);
        }
    }
    return clients;
}

std::optional<std::string> title_of(Connection& x, Window window) {
    if (auto name = x.text(window, "_NET_WM_NAME")) return name;
    return x.text(window, "WM_NAME");
}

// Toolkits may give the focus to a child window, so an ancestor of the focus window counts as
// holding it. The walk is limited to 64 steps, and a failed request on the way means no.
bool contains_focus(Connection& x, Window window) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x.get(), &focus, &revert);
    if (!x.sync_ok()) return false;
    // Walk up from the focus window; the root (or None / PointerRoot) ends the walk.
    for (int guard = 0; guard < 64 && focus != None && focus != PointerRoot; ++guard) {
        if (focus == window) return true;
        if (focus == x.root()) return false;
        auto up = x.parent(focus);
        if (!up) return false;
        focus = *up;
    }
    return false;
}

// Gives nullopt if the window is gone or the connection fails. A property that is merely missing
// leaves its field at the default, since many windows set only some of them.
std::optional<WindowInfo> read_info(Connection& x, Window window) {
    XWindowAttributes attributes{};
    const Status status = XGetWindowAttributes(x.get(), window, &attributes);
    if (!x.sync_ok() || status == 0) return std::nullopt;

    WindowInfo info;
    info.id = window;
    info.width = attributes.width;
    info.height = attributes.height;
    info.viewable = attributes.map_state == IsViewable;
    Window child = None;
    // The attributes give a position relative to the parent, which for a managed window is the
    // frame. Translating the window's own corner (0, 0) to the root gives the position on the
    // screen.
    XTranslateCoordinates(x.get(), window, x.root(), 0, 0, &info.x, &info.y, &child);
    if (!x.sync_ok()) return std::nullopt;

    if (auto state = x.longs(window, "WM_STATE"); state && !state->empty()) {
        info.minimized = (*state)[0] == IconicState;
    }
    if (auto net_state = x.longs(window, "_NET_WM_STATE")) {
        auto has = [&](const char* state) {
            return std::find(net_state->begin(), net_state->end(), x.atom(state)) !=
                   net_state->end();
        };
        // Either sign is enough: the iconic WM_STATE read above or the hidden state here.
        info.minimized = info.minimized || has("_NET_WM_STATE_HIDDEN");
        info.demands_attention = has("_NET_WM_STATE_DEMANDS_ATTENTION");
    }
    info.focused = contains_focus(x, window);
    // This is what the window manager claims, while focused comes from the X server; the two can
    // differ for a while during a change of focus.
    if (auto active = x.longs(x.root(), "_NET_ACTIVE_WINDOW"); active && !active->empty()) {
        info.active = (*active)[0] == window;
    }
    info.title = title_of(x, window).value_or("");

    XClassHint hint{};
    if (XGetClassHint(x.get(), window, &hint) != 0) {
        info.wm_class = std::string(hint.res_name ? hint.res_name : "") + "." +
                        (hint.res_class ? hint.res_class : "");
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    if (auto pid = x.longs(window, "_NET_WM_PID"); pid && !pid->empty()) {
        info.pid = static_cast<int>((*pid)[0]);
    }
    if (XWMHints* wm_hints = XGetWMHints(x.get(), window); wm_hints != nullptr) {
        info.urgent = (wm_hints->flags & XUrgencyHint) != 0;
        XFree(wm_hints);
    }
    XSizeHints hints{};
    long supplied = 0;
    // The size fields mean something only when PMinSize is set; otherwise both minimums stay empty
    // rather than 0.
    if (XGetWMNormalHints(x.get(), window, &hints, &supplied) != 0 && (hints.flags & PMinSize)) {
        info.min_width = hints.min_width;
        info.min_height = hints.min_height;
    }
    // Catches a window destroyed halfway through. longs and text turn that error into an empty
    // value and clear the count, but the hint requests just above fail again on a window that is
    // gone.
    if (!x.sync_ok()) return std::nullopt;
    return info;
}

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// _NET_* messages from a pager or task bar: the window manager treats them as the user's own.
constexpr long kSourcePager = 2;

}  // namespace

std::optional<WindowInfo> window_info(const Desktop& desktop, unsigned long id) {
    auto x = Connection::open(desktop.display());
    if (!x) return std::nullopt;
    return read_info(*x, id);
}

std::vector<unsigned long> find_windows(const Desktop& desktop, const std::string& title) {
    std::vector<unsigned long> found;
    auto x = Connection::open(desktop.display());
    if (!x) return found;
    for (Window window : client_windows(*x)) {
        // A window without any title property gives nullopt, which never equals a string, so it is
        // not found even under an empty title.
        if (title_of(*x, window) == title) found.push_back(window);
    }
    return found;
}

std::optional<WindowInfo> wait_for_window(const Desktop& desktop, const std::string& title,
                                          std::chrono::milliseconds timeout,
                                          const std::function<bool(const WindowInfo&)>& pred) {
    std::optional<WindowInfo> match;
    wait_until(
        [&] {
            // Each poll connects and lists the windows afresh. A display that can't be opened
            // counts as "not yet", so the wait goes on until the timeout.
            auto x = Connection::open(desktop.display());
            if (!x) return false;
            for (Window window : client_windows(*x)) {
                if (title_of(*x, window) != title) continue;
                auto info = read_info(*x, window);
                // The predicate sees the same snapshot that is returned, so the caller can rely on
                // what it accepted, even if the window has changed since.
                if (info && (!pred || pred(*info))) {
                    match = std::move(info);
                    return true;
                }
            }
            return false;
        },
        timeout);
    return match;
}

std::optional<std::string> window_manager_name(const Desktop& desktop) {
    return x11::window_manager_name(desktop.display());
}

bool close_window(const Desktop& desktop, unsigned long id) {
    auto x = Connection::open(desktop.display());
    return x && x->message_to_wm(id, "_NET_CLOSE_WINDOW", {CurrentTime, kSourcePager, 0, 0, 0});
}

bool minimize_window(const Desktop& desktop, unsigned long id) {
    auto x = Connection::open(desktop.display());
    if (!x) return false;
    // ICCCM iconify request (what XIconifyWindow sends), to the root window.
    return x->message_to_wm(id, "WM_CHANGE_STATE", {IconicState, 0, 0, 0, 0});
}

bool resize_window(const Desktop& desktop, unsigned long id, int width, int height) {
    auto x = Connection::open(desktop.display());
    if (!x) return false;
    // Width and height present, client's own gravity, sent as a pager.
    constexpr long kWidthHeight = (1L << 10) | (1L << 11);
    // The first item packs the flags: bits 10 and 11 say that width and height are given, bits 12
    // and up hold the source, and a low byte of 0 keeps the window's gravity. Together 0x400,
    // 0x800 and 0x2000 make 0x2C00. x and y are sent as 0 but not flagged, so they are ignored.
    return x->message_to_wm(id, "_NET_MOVERESIZE_WINDOW",
                            {kWidthHeight | (kSourcePager << 12), 0, 0, width, height});
}

bool activate_window(const Desktop& desktop, unsigned long id, std::chrono::milliseconds timeout) {
    {
        auto x = Connection::open(desktop.display());
        // Here the source comes before the timestamp, the reverse of _NET_CLOSE_WINDOW. The inner
        // scope closes this connection before the polls below open their own.
        if (!x ||
            !x->message_to_wm(id, "_NET_ACTIVE_WINDOW", {kSourcePager, CurrentTime, 0, 0, 0})) {
            return false;
        }
    }
    return wait_until(
        [&] {
            auto info = window_info(desktop, id);
            return info && info->viewable && info->focused;
        },
        timeout);
}

bool send_keys(const Desktop& desktop, unsigned long id, const std::string& keys) {
    std::vector<std::string> words = split_words(keys);
    // Keys go to whichever window has the focus, so typing must not start until this one holds it.
    // Blank input is refused before the focus is touched.
    if (words.empty() || !activate_window(desktop, id)) return false;
    // Modifiers held down are released while typing, so they can't alter the combinations, and
    // "--" keeps any word from being taken for an option.
    std::vector<std::string> argv = {"xdotool", "key", "--clearmodifiers", "--"};
    argv.insert(argv.end(), words.begin(), words.end());
    return desktop.run_tool(argv).has_value();
}

bool screenshot(const Desktop& desktop, const std::filesystem::path& png) {
    if (!desktop.run_tool({"import", "-window", "root", "png:" + png.string()},
                          std::chrono::seconds(30))) {
        return false;
    }
    std::error_code ec;
    // On failure file_size returns the largest possible value, which passes the comparison, so the
    // error code has to be checked as well.
    return std::filesystem::file_size(png, ec) > 0 && !ec;
}

}  // namespace dorvan::test
