#include "webshell/common/access_check.hpp"

#include <algorithm>

#include "webshell/common/url.hpp"

namespace webshell {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Empty labels ("a..b", ".a") and a trailing dot name no host that a pattern should admit: a
// trailing dot would otherwise make a second spelling of the service host.
bool well_formed_host(std::string_view host) {
    return !host.empty() && host.front() != '.' && host.back() != '.' &&
           host.find("..") == std::string_view::npos;
}

bool origin_fits(const PageAccessRule& rule, const CallerOrigin& caller) {
    if (std::holds_alternative<LocalOrigin>(caller)) return !rule.remote.has_value();
    return rule.remote.has_value() && pattern_matches(*rule.remote, std::get<std::string>(caller));
}

}  // namespace

CallerOrigin caller_origin(std::string_view address, std::string_view own_scheme,
                           std::string_view own_host) {
    auto url = parse_url(address);
    if (url && url->scheme == own_scheme && url->host == own_host && url->userinfo.empty() &&
        !url->port) {
        return LocalOrigin{};
    }
    return std::string(address);
}

bool pattern_matches(const RemotePattern& pattern, std::string_view address) {
    auto url = parse_url(address);
    // Userinfo is how look-alikes such as https://service@evil/ are spelled; no page needs it.
    if (!url || !url->userinfo.empty() || url->scheme != pattern.scheme) return false;
    if (!well_formed_host(url->host) || pattern.host.empty()) return false;
    if (!pattern.subdomains_only) return url->host == pattern.host;
    return ends_with(url->host, "." + pattern.host);
}

std::optional<CallerOrigin> content_origin(std::string_view address, std::string_view own_scheme,
                                           std::string_view own_host) {
    const auto scheme = url_scheme(address);
    if (!scheme) return std::nullopt;
    if (*scheme == "blob") {
        // The address inside is the origin that made it; an opaque origin ("blob:null/…")
        // parses as no address and so is admitted by no rule.
        address.remove_prefix(std::string_view("blob:").size());
        if (url_scheme(address) == std::optional<std::string>("blob")) return std::nullopt;
        return caller_origin(address, own_scheme, own_host);
    }
    if (!parse_url(address)) return std::nullopt;
    return caller_origin(address, own_scheme, own_host);
}

bool origin_permitted(const std::vector<PageAccessRule>& rules, std::string_view window_label,
                      const CallerOrigin& caller) {
    return std::any_of(rules.begin(), rules.end(), [&](const PageAccessRule& rule) {
        return origin_fits(rule, caller) && rule.window_label == window_label;
    });
}

bool page_call_permitted(const std::vector<PageAccessRule>& rules, PageOperation operation,
                         std::string_view window_label, const CallerOrigin& caller) {
    return std::any_of(rules.begin(), rules.end(), [&](const PageAccessRule& rule) {
        return rule.operation == operation && origin_fits(rule, caller) &&
               rule.window_label == window_label;
    });
}

}  // namespace webshell
