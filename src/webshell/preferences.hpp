// The program's preferences window: rows the program describes, which the shell lays out and
// opens (a key in the main window, a launch asking for it, the desktop entry's action).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "webshell/shell_handle.hpp"

namespace webshell {

struct PreferenceRow {
    std::string label;
    // None: an on/off switch, whose value is 0 or 1. Else the choices, the value their index.
    std::vector<std::string> choices;
    // Read each time the window opens.
    std::function<int()> value;
    // The user changed the row; applied at once. Main thread.
    std::function<void(const ShellHandle&, int value)> changed;
};

// No rows: the program has no preferences window.
struct PreferencesWindow {
    std::string title;
    std::vector<PreferenceRow> rows;
};

}  // namespace webshell
