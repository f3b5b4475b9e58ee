#pragma once

#include "webshell/shell.hpp"

namespace dorvan {

// Closing a window only hides it: the page and its state stay for the next show.
void on_window_event(webshell::Window& window, webshell::WindowEvent& event);

}  // namespace dorvan
