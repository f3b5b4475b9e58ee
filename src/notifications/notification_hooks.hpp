// Desktop notifications of the service's pages: which pages may show them, and what a click on
// one does.
#pragma once

#include <string_view>
#include <vector>

#include "webshell/notifications.hpp"
#include "webshell/page_access.hpp"

namespace dorvan {

// The pages the access rules admit in the main window, over https: the service's host and its
// subdomains. The shell's own waiting page and every other origin may not.
bool notifications_permitted(const std::vector<webshell::PageAccessRule>& rules,
                             std::string_view origin);

// Permitted as above; a click brings the main window forward, as the tray's show does, before the
// page's own click handler runs.
webshell::NotificationHooks notification_hooks(std::vector<webshell::PageAccessRule> rules);

}  // namespace dorvan
