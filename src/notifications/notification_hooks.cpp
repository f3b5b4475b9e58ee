/*
 * Ties desktop notifications to the page access rules and the main window. One check of a page's
 * origin against the rules serves both the permission hook and the sent hook, so a page that may
 * not notify cannot draw attention either. The click hook consults no rules and goes straight to
 * goster.
 */
#include "notifications/notification_hooks.hpp"

#include "config/shell_config.hpp"
#include "main_window/goster.hpp"
#include "webshell/common/access_check.hpp"
#include "webshell/log.hpp"
#include "webshell/shell.hpp"

namespace dorvan {

bool notifications_permitted(const std::vector<webshell::PageAccessRule>& rules,
                             std::string_view origin) {
    // A remote caller at that address: only the rules' https patterns can admit it.
    return webshell::origin_permitted(rules, kMainWindowLabel,
                                      webshell::CallerOrigin{std::string(origin)});
}

void notification_sent(const std::vector<webshell::PageAccessRule>& rules,
                       const webshell::ShellHandle& shell, const webshell::SentNotification& sent) {
    if (sent.window_label != kMainWindowLabel ||
        !notifications_permitted(rules, sent.page_origin)) {
        return;
    }
    auto window = shell->window(kMainWindowLabel);
    // The window is looked up anew for each notification and may be absent, so this check must
    // come before the dereference below.
    if (!window) {
        webshell::log::warning("cannot draw attention to the main window: there is none");
        return;
    }
    webshell::log::warn_if_failed("cannot draw attention to the main window",
                                  window->request_attention());
}

webshell::NotificationHooks notification_hooks(std::vector<webshell::PageAccessRule> rules) {
    webshell::NotificationHooks hooks;
    // Copies the rules, while the sent hook below moves them; with the order reversed this hook
    // would hold an empty list.
    hooks.permitted = [rules](const std::string& origin) {
        return notifications_permitted(rules, origin);
    };
    hooks.clicked = [](const webshell::ShellHandle& shell) { goster(shell); };
    hooks.sent = [rules = std::move(rules)](const webshell::ShellHandle& shell,
                                            const webshell::SentNotification& sent) {
        notification_sent(rules, shell, sent);
    };
    return hooks;
}

}  // namespace dorvan
