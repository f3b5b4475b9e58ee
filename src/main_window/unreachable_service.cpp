#include "main_window/unreachable_service.hpp"

#include <variant>

#include "webshell/common/url.hpp"

namespace dorvan {
namespace {

std::optional<std::uint16_t> port_of(const webshell::Url& url) {
    if (url.port) return url.port;
    if (url.scheme == "https") return 443;
    if (url.scheme == "http") return 80;
    return std::nullopt;
}

bool same_origin(const std::string& a, const std::string& b) {
    const auto x = webshell::parse_url(a);
    const auto y = webshell::parse_url(b);
    return x && y && x->scheme == y->scheme && x->host == y->host && port_of(*x) == port_of(*y);
}

}  // namespace

bool shows_waiting_page(const webshell::FailedLoad& failed) {
    // The shell's own page never needs a connection; a failure there is no outage. A load a
    // page or one of its frames started is no sign of one either: left to them, the waiting
    // page would go back to the start address, and the same frame could fail it again, for ever.
    if (!failed.network || !failed.started_here || !failed.target ||
        std::holds_alternative<webshell::LocalOrigin>(*failed.target)) {
        return false;
    }
    return same_origin(failed.address, failed.start_address);
}

webshell::FailedLoadPolicy waiting_page_policy() {
    return [](const webshell::FailedLoad& failed) { return shows_waiting_page(failed); };
}

}  // namespace dorvan
