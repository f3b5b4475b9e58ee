/*
 * Builds the https addresses the client opens from a host and optional port, and reads such an
 * origin back from text. Both longer addresses start from text(), so a port appears in them too.
 */
#include "config/service_origin.hpp"

#include "webshell/common/url.hpp"

namespace dorvan {

std::string ServiceOrigin::text() const {
    std::string out = "https://" + host;
    if (port) out += ":" + std::to_string(*port);
    return out;
}

std::string ServiceOrigin::start_address() const {
    return text() + "/#/home";
}

std::string ServiceOrigin::health_address() const {
    return text() + "/api/health";
}

ServiceOrigin built_in_service_origin() {
    return ServiceOrigin{DORVAN_SERVICE_HOST, std::nullopt};
}

std::optional<ServiceOrigin> parse_service_origin(std::string_view text) {
    auto url = webshell::parse_url(text);
    if (!url || url->scheme != "https" || !url->userinfo.empty() || url->host.empty() ||
        url->host.front() == '[' || url->host.back() == '.' ||
        !(url->path.empty() || url->path == "/") || url->query || url->fragment) {
        return std::nullopt;
    }
    return ServiceOrigin{url->host, url->port};
}

}  // namespace dorvan
