#include "main_window/goster.hpp"

#include <string>

#include "config/shell_config.hpp"
#include "webshell/log.hpp"

namespace dorvan {

using webshell::log::warn_if_failed;

void goster(const webshell::ShellHandle& shell, std::optional<std::string_view> route) {
    auto window = shell->window(kMainWindowLabel);
    if (!window) {
        webshell::log::warning("cannot show the main window: there is none");
        return;
    }
    // Each request is made whatever the one before did; a failure is told and passed over.
    warn_if_failed("cannot show the main window", window->show());
    warn_if_failed("cannot unminimise the main window", window->unminimize());
    warn_if_failed("cannot focus the main window", window->set_focus());
    if (!route) return;
    if (window->shows_error_page()) {
        // No service page to move: the service again, at the section.
        std::string_view fragment = *route;
        if (fragment.starts_with('#')) fragment.remove_prefix(1);
        warn_if_failed("cannot load the service at its section",
                       window->load_start_address(std::string(fragment)));
        return;
    }
    warn_if_failed("cannot move the page to its section",
                   window->eval("window.location.hash='" + std::string(*route) + "'"));
}

}  // namespace dorvan
