#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/rig/desktop.hpp"

// What the window manager and X server show about top-level windows, and the actions a user takes
// through them. Every call opens its own short connection to the desktop's display.
namespace dorvan::test {

struct WindowInfo {
    unsigned long id = 0;
    // Client area (without the frame), position relative to the screen.
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;                     // mapped, with all ancestors mapped ("IsViewable")
    bool minimized = false;                    // _NET_WM_STATE_HIDDEN or WM_STATE Iconic
    bool focused = false;                      // the X input focus is this window or inside it
    bool active = false;                       // the window manager's _NET_ACTIVE_WINDOW
    bool urgent = false;                       // the program's WM_HINTS urgency flag
    bool demands_attention = false;            // _NET_WM_STATE_DEMANDS_ATTENTION
    std::string title;                         // _NET_WM_NAME, else WM_NAME
    std::string wm_class;                      // "instance.class"
    std::optional<int> pid;                    // _NET_WM_PID
    std::optional<int> min_width, min_height;  // program-specified minimum size (WM_NORMAL_HINTS)
};

std::optional<WindowInfo> window_info(const Desktop& desktop, unsigned long id);

// Top-level client windows titled exactly `title`, in any state: shown, minimized, or hidden
// (withdrawn; the window manager no longer lists those, so the window tree is searched).
std::vector<unsigned long> find_windows(const Desktop& desktop, const std::string& title);

// Polls until a window with this title exists and satisfies `pred` (any such window when pred is
// empty), or the timeout passes.
std::optional<WindowInfo> wait_for_window(const Desktop& desktop, const std::string& title,
                                          std::chrono::milliseconds timeout,
                                          const std::function<bool(const WindowInfo&)>& pred = {});

// The window manager's name while one is running (e.g. "Openbox").
std::optional<std::string> window_manager_name(const Desktop& desktop);

// User actions. Each returns whether the request was delivered without error; the effect follows
// asynchronously, so wait for it with wait_for_window.
// As the title bar's close button does: the window manager asks the program to close the window.
bool close_window(const Desktop& desktop, unsigned long id);
// As the title bar's minimize button does.
bool minimize_window(const Desktop& desktop, unsigned long id);
// Asks the window manager for this client area size; the window's size hints still apply.
bool resize_window(const Desktop& desktop, unsigned long id, int width, int height);
// Raises and focuses the window (and restores it if minimized), as clicking it in a task bar does;
// true once it holds the input focus, false if it does not get it within `timeout`.
bool activate_window(const Desktop& desktop, unsigned long id,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Activates the window, then types key combinations through the X test extension, like a keyboard.
// `keys` is one or more xdotool key names separated by spaces, e.g. "ctrl+w" or "ctrl+plus Return".
bool send_keys(const Desktop& desktop, unsigned long id, const std::string& keys);
// Saves the whole screen as PNG.
bool screenshot(const Desktop& desktop, const std::filesystem::path& png);

}  // namespace dorvan::test
