#include "shell/goster.hpp"

#include <string>

#include "config/shell_config.hpp"

namespace dorvan {

void goster(const webshell::ShellHandle& shell, std::optional<std::string_view> route) {
    auto window = shell->window(kMainWindowLabel);
    if (!window) return;
    // Each request is made whatever the one before did; errors are dropped by design.
    (void)window->show();
    (void)window->unminimize();
    (void)window->set_focus();
    if (route) (void)window->eval("window.location.hash='" + std::string(*route) + "'");
}

}  // namespace dorvan
