#include "shell/unreachable_service.hpp"

#include <variant>

#include "webshell/access_check.hpp"

namespace dorvan {

bool shows_waiting_page(const std::vector<webshell::PageAccessRule>& rules,
                        const webshell::FailedLoad& failed) {
    // The shell's own page never needs a connection; a failure there is no outage.
    if (!failed.network || !failed.target ||
        std::holds_alternative<webshell::LocalOrigin>(*failed.target)) {
        return false;
    }
    return webshell::origin_permitted(rules, failed.window_label, *failed.target);
}

webshell::FailedLoadPolicy waiting_page_policy(std::vector<webshell::PageAccessRule> rules) {
    return [rules = std::move(rules)](const webshell::FailedLoad& failed) {
        return shows_waiting_page(rules, failed);
    };
}

}  // namespace dorvan
