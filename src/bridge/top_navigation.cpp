/*
 * Decides whether a page's navigation loads in the window, opens outside or is dropped.
 * `navigation_policy` wraps `navigation_verdict` in a callable that owns its copy of the rules, so
 * it can outlive the caller's vector.
 */
#include "bridge/top_navigation.hpp"

#include "bridge/bridge_listeners.hpp"

namespace dorvan {

webshell::NavigationVerdict navigation_verdict(const std::vector<webshell::PageAccessRule>& rules,
                                               const webshell::NavigationRequest& request) {
    using webshell::NavigationVerdict;
    auto permitted = [&](const std::optional<webshell::CallerOrigin>& origin) {
        // A missing origin counts as not permitted.
        return origin && webshell::origin_permitted(rules, request.window_label, *origin);
    };
    if (request.redirect || !request.user_action) return NavigationVerdict::Load;
    // A request without a top document goes on to the target check; a top document outside the
    // rules navigates freely.
    if (request.top_document && !permitted(request.top_document)) return NavigationVerdict::Load;
    if (permitted(request.target)) return NavigationVerdict::Load;
    return openable_outside(request.address) ? NavigationVerdict::OpenOutside
                                             : NavigationVerdict::Drop;
}

webshell::NavigationPolicy navigation_policy(std::vector<webshell::PageAccessRule> rules) {
    return [rules = std::move(rules)](const webshell::NavigationRequest& request) {
        return navigation_verdict(rules, request);
    };
}

}  // namespace dorvan
