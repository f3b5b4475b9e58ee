#include "tray/menu_handler.hpp"

#include <array>
#include <optional>
#include <string_view>

#include "config/shell_config.hpp"
#include "main_window/goster.hpp"
#include "webshell/log.hpp"

namespace dorvan {
namespace {

enum class Action { Goster, Sohbet, Yenile, Quit };

struct Command {
    std::string_view id;
    Action action;
    std::optional<std::string_view> route;  // for Goster
};

constexpr std::array<Command, 9> kCommands = {{
    {"goster", Action::Goster, std::nullopt},
    {"yenigorev", Action::Goster, "#/todohome"},
    {"ana", Action::Goster, "#/home"},
    {"todo", Action::Goster, "#/todoboard"},
    {"takvim", Action::Goster, "#/calendar"},
    {"sohbet", Action::Sohbet, std::nullopt},
    {"bildirim", Action::Goster, "#/notifications"},
    {"yenile", Action::Yenile, std::nullopt},
    {"quit", Action::Quit, std::nullopt},
}};

// Runs the page's script in the main window. The web view's error page has no service page to
// run it, and reloading it would load the address that failed, which may be no page of the
// service: the service's start address instead.
void act_on_main_window(const webshell::ShellHandle& shell, std::string_view script) {
    auto window = shell->window(kMainWindowLabel);
    if (!window) {
        webshell::log::warning("cannot run a menu action in the main window: there is none");
        return;
    }
    if (window->shows_error_page()) {
        webshell::log::warn_if_failed("cannot load the service in the main window",
                                      window->load_start_address(std::nullopt));
        return;
    }
    webshell::log::warn_if_failed("cannot run a menu action in the main window",
                                  window->eval(std::string(script)));
}

}  // namespace

void on_tray_menu(const webshell::ShellHandle& shell, const std::string& id) {
    for (const auto& command : kCommands) {
        if (command.id != id) continue;
        switch (command.action) {
            case Action::Goster:
                goster(shell, command.route);
                break;
            case Action::Sohbet:
                // The window comes forward before the page opens its chat.
                goster(shell);
                act_on_main_window(shell, kChatScript);
                break;
            case Action::Yenile:
                // Reloads where the window is, without bringing it forward.
                act_on_main_window(shell, kReloadScript);
                break;
            case Action::Quit:
                shell->request_exit(0);
                break;
        }
        return;
    }
}

}  // namespace dorvan
