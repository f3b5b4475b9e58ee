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

// The scheme that begins an address of any form ("mailto" for "mailto:a@b"), in lower case and
// without ":"; nothing when the text does not begin with one.
std::optional<std::string> url_scheme(std::string_view text);

// Only "scheme://authority/path?query#fragment" forms; anything else gives nothing.
std::optional<Url> parse_url(std::string_view text);

}  // namespace webshell
