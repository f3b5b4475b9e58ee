#pragma once

#include "webshell/window.hpp"

namespace dorvan {

// Every finished load gets the open bridge; the script itself decides whether to install.
void on_page_load(webshell::Window& window, const webshell::PageLoad& load);

// Closing a window only hides it: the page and its state stay for the next show.
void on_window_event(webshell::Window& window, webshell::WindowEvent& event);

}  // namespace dorvan
