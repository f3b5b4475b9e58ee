#include "shell/window_hooks.hpp"

namespace dorvan {

void on_window_event(webshell::Window& window, webshell::WindowEvent& event) {
    if (event.kind != webshell::WindowEventKind::CloseRequested) return;
    (void)window.hide();
    // Prevented even when hiding failed, so the window is never destroyed.
    event.prevent_close = true;
}

}  // namespace dorvan
