// A window that cannot reach the service (started offline, or the connection lost on the way to
// another page) shows the waiting page, which returns to the start address once the service
// answers; the web view's error page would stay until the user restarts the program.
#pragma once

#include <vector>

#include "webshell/shell.hpp"

namespace dorvan {

// Only for a network failure of a page the access rules admit for the window: a certificate
// error or a page of another site (a sign-in provider) keeps what the web view shows.
bool shows_waiting_page(const std::vector<webshell::PageAccessRule>& rules,
                        const webshell::FailedLoad& failed);

webshell::FailedLoadPolicy waiting_page_policy(std::vector<webshell::PageAccessRule> rules);

}  // namespace dorvan
