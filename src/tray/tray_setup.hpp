// The tray part of the setup step: the menu's items, the menu and the tray icon.
#pragma once

#include "tray/counters.hpp"
#include "webshell/result.hpp"
#include "webshell/shell.hpp"

namespace dorvan {

// Creates the nine items, the menu and the tray icon (the shell keeps it until exit). Returns the
// two items whose labels show counts, or the first error met; then no tray icon exists.
webshell::Result<CounterItems> create_tray(const webshell::ShellHandle& shell);

}  // namespace dorvan
