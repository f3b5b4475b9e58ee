// What the desktop offers a program: opening an address with the user's default handler and
// showing a file in the file manager.
#pragma once

#include <string>
#include <vector>

#include "webshell/shell.hpp"

namespace webshell::gtk {

// Starts argv[0], looked up through PATH, with these arguments and no shell in between. Does not
// wait; the child is reaped when it ends. Its standard streams are the application's.
// token: the activation token it is started with (activation_token), or none.
MaybeError spawn_detached(const std::vector<std::string>& argv, const std::string& token = {});

// `xdg-open ADDRESS`, with an activation token so that the program it starts may take focus.
MaybeError open_with_default_handler(const std::string& address);

// Asks the session's file manager to show these files selected, in one window (one
// FileManager1.ShowItems call); where no file manager answers, opens each of their folders once
// with `xdg-open`. Reveals at once, however often it is called: CoalescedReveals paces it.
// The file manager (or the folders' handler) gets an activation token, so its window may take
// focus. Returns at once; any thread.
void reveal_files(const std::vector<std::string>& paths);

}  // namespace webshell::gtk
