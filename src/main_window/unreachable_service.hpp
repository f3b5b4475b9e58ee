// A window that cannot reach the service (started offline, or the connection lost on the way to
// another page) shows the waiting page, which returns to the start address once the service
// answers; the web view's error page would stay until the user restarts the program.
#pragma once

#include "webshell/navigation.hpp"

namespace dorvan {

// Only for a network failure of a load the program or the user started (or a redirect of one)
// at the service's own origin, the one of the start address, port and all: a certificate error,
// another site (a sign-in provider), another port of the service's host, or a load a page
// started itself keeps the web view's error page.
bool shows_waiting_page(const webshell::FailedLoad& failed);

webshell::FailedLoadPolicy waiting_page_policy();

}  // namespace dorvan
