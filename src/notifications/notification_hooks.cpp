#include "notifications/notification_hooks.hpp"

#include "config/shell_config.hpp"
#include "main_window/goster.hpp"
#include "webshell/common/access_check.hpp"

namespace dorvan {

bool notifications_permitted(const std::vector<webshell::PageAccessRule>& rules,
                             std::string_view origin) {
    // A remote caller at that address: only the rules' https patterns can admit it.
    return webshell::origin_permitted(rules, kMainWindowLabel,
                                      webshell::CallerOrigin{std::string(origin)});
}

webshell::NotificationHooks notification_hooks(std::vector<webshell::PageAccessRule> rules) {
    webshell::NotificationHooks hooks;
    hooks.permitted = [rules = std::move(rules)](const std::string& origin) {
        return notifications_permitted(rules, origin);
    };
    hooks.clicked = [](const webshell::ShellHandle& shell) { goster(shell); };
    return hooks;
}

}  // namespace dorvan
