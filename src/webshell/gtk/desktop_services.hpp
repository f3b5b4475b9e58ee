// What the desktop offers a program: opening an address with the user's default handler and
// showing a file in the file manager.
#pragma once

#include <string>
#include <vector>

#include "webshell/shell.hpp"

namespace webshell::gtk {

// Starts argv[0], looked up through PATH, with these arguments and no shell in between. Does not
// wait; the child is reaped when it ends. Its standard streams are the application's.
MaybeError spawn_detached(const std::vector<std::string>& argv);

// `xdg-open ADDRESS`.
MaybeError open_with_default_handler(const std::string& address);

// Asks the session's file manager to show these files selected, in one window (one
// FileManager1.ShowItems call); where no file manager answers, opens each of their folders once
// with `xdg-open`. Reveals at once, however often it is called: CoalescedReveals paces it.
// Returns at once; any thread.
void reveal_files(const std::vector<std::string>& paths);

}  // namespace webshell::gtk
