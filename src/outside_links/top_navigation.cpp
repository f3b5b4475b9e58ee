#include "outside_links/top_navigation.hpp"

#include <algorithm>

#include "outside_links/open_url_listener.hpp"
#include "webshell/common/access_check.hpp"
#include "webshell/log.hpp"

namespace dorvan {

webshell::NavigationVerdict navigation_verdict(const std::vector<webshell::PageAccessRule>& rules,
                                               const webshell::NavigationRequest& request) {
    using webshell::NavigationVerdict;
    auto permitted = [&](const std::optional<webshell::CallerOrigin>& origin) {
        return origin && webshell::origin_permitted(rules, request.window_label, *origin);
    };
    if (request.redirect) return NavigationVerdict::Load;
    if (!request.user_action) {
        // The top document's own scripts may take the window anywhere (its sign-in provider);
        // a frame of another site the user touched could too, unseen, and there is no telling
        // the two apart: away from an admitted page, only while no such frame is there.
        const bool foreign_frame_touched =
            std::any_of(request.touched_frames.begin(), request.touched_frames.end(),
                        [&](const webshell::CallerOrigin& frame) { return !permitted(frame); });
        if (foreign_frame_touched && permitted(request.top_document) &&
            !permitted(request.target)) {
            return NavigationVerdict::Drop;
        }
        return NavigationVerdict::Load;
    }
    if (request.top_document && !permitted(request.top_document)) return NavigationVerdict::Load;
    if (permitted(request.target)) return NavigationVerdict::Load;
    return openable_outside(request.address) ? NavigationVerdict::OpenOutside
                                             : NavigationVerdict::Drop;
}

webshell::NavigationPolicy navigation_policy(std::vector<webshell::PageAccessRule> rules) {
    return [rules = std::move(rules)](const webshell::NavigationRequest& request) {
        const auto verdict = navigation_verdict(rules, request);
        if (verdict == webshell::NavigationVerdict::Drop && !request.user_action) {
            webshell::log::warning("window " + request.window_label + " was kept from " +
                                   webshell::log::loggable_address(request.address) +
                                   ": no user action led there, and a frame of another site "
                                   "the user touched could have sent it");
        }
        return verdict;
    };
}

}  // namespace dorvan
