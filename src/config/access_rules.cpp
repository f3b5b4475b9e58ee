/*
 * Builds the access list by pairing each of three origins with each of four event operations,
 * which gives twelve rules, all for the main window label. An unusable host yields an error and no
 * rules.
 */
#include "config/access_rules.hpp"

#include "config/shell_config.hpp"

namespace dorvan {

webshell::Result<std::vector<webshell::PageAccessRule>> build_access_rules(
    const ServiceOrigin& service) {
    // The empty check must come first, since `front()` and `back()` need a character. Both
    // ".example.com" and "example.com." are refused.
    if (service.host.empty() || service.host.front() == '.' || service.host.back() == '.') {
        return webshell::Error{"invalid access pattern host '" + service.host + "'"};
    }
    const std::optional<webshell::RemotePattern> origins[] = {
        std::nullopt,
        webshell::RemotePattern{"https", service.host, false},
        webshell::RemotePattern{"https", service.host, true},
    };
    const webshell::PageOperation operations[] = {
        webshell::PageOperation::Emit, webshell::PageOperation::EmitTo,
        webshell::PageOperation::Listen, webshell::PageOperation::Unlisten};

    std::vector<webshell::PageAccessRule> rules;
    for (const auto& origin : origins) {
        for (auto operation : operations) {
            rules.push_back({std::string(kMainWindowLabel), origin, operation});
        }
    }
    return rules;
}

}  // namespace dorvan
