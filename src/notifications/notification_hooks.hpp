// Desktop notifications of the service's pages: which pages may show them, what a click on one
// does, and the attention one draws to the window.
#pragma once

#include <string_view>
#include <vector>

#include "webshell/notifications.hpp"
#include "webshell/page_access.hpp"
#include "webshell/shell_handle.hpp"

namespace dorvan {

// The pages the access rules admit in the main window, over https: the service's host and its
// subdomains. The shell's own waiting page and every other origin may not.
bool notifications_permitted(const std::vector<webshell::PageAccessRule>& rules,
                             std::string_view origin);

// A notification of a service page (permitted as above) in the main window went to the desktop:
// the window asks for the user's attention, which it is given only while it is shown and not
// focused.
void notification_sent(const std::vector<webshell::PageAccessRule>& rules,
                       const webshell::ShellHandle& shell, const webshell::SentNotification& sent);

// Permitted as above; a click brings the main window forward, as the tray's show does, before the
// page's own click handler runs; one sent asks for attention as above.
webshell::NotificationHooks notification_hooks(std::vector<webshell::PageAccessRule> rules);

}  // namespace dorvan
