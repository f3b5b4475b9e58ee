#include "webshell/common/url.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace webshell {
namespace {

bool is_scheme_char(char c, bool first) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    if (first) return false;
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool has_forbidden_bytes(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

// A host name as the web view writes it: percent escapes are decoded there, and a '%' left in
// a host would be read as one by other parsers ("a%2eb" is "a.b" to GLib).
bool valid_host(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        if (host.back() != ']' || host.size() <= 2) return false;
        const std::string literal(host.substr(1, host.size() - 2));
        in6_addr address;
        return ::inet_pton(AF_INET6, literal.c_str(), &address) == 1;
    }
    for (char c : host) {
        bool ok =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Every '%' begins an escape of two hex digits. The web view leaves a stray '%' in a userinfo
// as it is; GLib refuses the address, and no rule admits a userinfo anyway.
bool escapes_complete(std::string_view s) {
    for (std::size_t i = s.find('%'); i != std::string_view::npos; i = s.find('%', i + 1)) {
        if (i + 2 >= s.size() || !is_hex(s[i + 1]) || !is_hex(s[i + 2])) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> url_scheme(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!is_scheme_char(text[i], i == 0)) return std::nullopt;
    }
    return lower(text.substr(0, colon));
}

std::optional<Url> parse_url(std::string_view text) {
    if (text.empty() || has_forbidden_bytes(text)) return std::nullopt;

    auto scheme = url_scheme(text);
    if (!scheme) return std::nullopt;
    Url url;
    url.scheme = std::move(*scheme);
    std::string_view rest = text.substr(url.scheme.size() + 1);
    if (rest.substr(0, 2) != "//") return std::nullopt;
    rest.remove_prefix(2);

    auto authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    rest =
        authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);

    // The web view writes an '@' of the userinfo as %40, so a second one has no reading that
    // parsers agree on: the web's takes the last as the end of the userinfo, GLib's the first.
    if (authority.find('@') != authority.rfind('@')) return std::nullopt;
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        url.userinfo = std::string(authority.substr(0, at));
        if (!escapes_complete(url.userinfo)) return std::nullopt;
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else if (auto pc = authority.rfind(':'); pc != std::string_view::npos) {
        host = authority.substr(0, pc);
        port = authority.substr(pc + 1);
    }
    url.host = lower(host);
    if (!valid_host(url.host)) return std::nullopt;
    if (authority.size() > host.size()) {
        if (port.empty()) {
            // "host:" with nothing after the colon means the default port.
        } else {
            unsigned value = 0;
            auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
            if (ec != std::errc{} || end != port.data() + port.size() || value > 65535) {
                return std::nullopt;
            }
            url.port = static_cast<std::uint16_t>(value);
        }
    }

    auto hash = rest.find('#');
    if (hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    auto question = rest.find('?');
    if (question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    url.path = std::string(rest);
    return url;
}

// Built with append: gcc 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
std::string Url::origin() const {
    std::string out = scheme;
    out.append("://").append(host);
    if (port) out.append(":").append(std::to_string(*port));
    return out;
}

std::string Url::to_string() const {
    std::string out = scheme;
    out.append("://");
    if (!userinfo.empty()) out.append(userinfo).append("@");
    out.append(host);
    if (port) out.append(":").append(std::to_string(*port));
    out.append(path);
    if (query) out.append("?").append(*query);
    if (fragment) out.append("#").append(*fragment);
    return out;
}

}  // namespace webshell
