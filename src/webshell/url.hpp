// A strict parser for absolute hierarchical URLs, as the web view reports them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace webshell {

struct Url {
    std::string scheme;  // lower case, without ":"
    std::string userinfo;
    std::string host;  // lower case; IPv6 literals keep their brackets
    std::optional<std::uint16_t> port;
    std::string path;
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    std::string to_string() const;
    // scheme://host[:port]
    std::string origin() const;
};

// Only "scheme://authority/path?query#fragment" forms; anything else gives nothing.
std::optional<Url> parse_url(std::string_view text);

}  // namespace webshell
