// Where a navigation of a window's top document goes: in the window, to the system's handler,
// or nowhere. There is no address bar, so a page the rules do not admit must not replace the
// service's page at the word of a frame the user happened to press a key in.
#pragma once

#include <vector>

#include "webshell/navigation.hpp"

namespace dorvan {

// A user action (in any frame) that would take a window showing a page the access rules admit
// to an address they do not admit is not loaded: an https, http, mailto or tel address goes to
// the system's handler, as the bridge's outside links do; any other is dropped. Server
// redirects and navigations without a user action load in place, so that a sign-in that passes
// through another host comes back; so do user actions on a page the window was led to that the
// rules do not admit (a sign-in provider's own form). A navigation without a user action from
// an admitted page to one not admitted is dropped, with a warning, while a frame of a site the
// rules do not admit is on the page and the user has touched it: it may be that frame's.
webshell::NavigationVerdict navigation_verdict(const std::vector<webshell::PageAccessRule>& rules,
                                               const webshell::NavigationRequest& request);

webshell::NavigationPolicy navigation_policy(std::vector<webshell::PageAccessRule> rules);

}  // namespace dorvan
