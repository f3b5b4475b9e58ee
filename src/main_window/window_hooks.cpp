/*
 * Hands the open bridge script to a page once it has loaded, and answers a request to close a
 * window by hiding it; failures of either are only logged.
 */
#include "main_window/window_hooks.hpp"

#include <string>

#include "page_bridge/open_bridge.hpp"
#include "webshell/log.hpp"

namespace dorvan {

void on_page_load(webshell::Window& window, const webshell::PageLoad&) {
    webshell::log::warn_if_failed("cannot add the open bridge to a page",
                                  window.eval(std::string(open_bridge_script())));
}

void on_window_event(webshell::Window& window, webshell::WindowEvent& event) {
    // Other kinds of event leave here with prevent_close as it came.
    if (event.kind != webshell::WindowEventKind::CloseRequested) return;
    webshell::log::warn_if_failed("cannot hide the window on its close", window.hide());
    // Prevented even when hiding failed, so the window is never destroyed.
    event.prevent_close = true;
}

}  // namespace dorvan
