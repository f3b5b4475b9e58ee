// The workspace service the client shows: an https origin fixed at build time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvan {

struct ServiceOrigin {
    std::string host;
    std::optional<std::uint16_t> port;  // nothing: the default https port

    // "https://host[:port]"
    std::string text() const;
    // "https://host[:port]/#/home"
    std::string start_address() const;
    // "https://host[:port]/api/health"
    std::string health_address() const;
};

// The origin built into this binary.
ServiceOrigin built_in_service_origin();

// Reads "https://host[:port]" with nothing after it; nothing for any other form.
std::optional<ServiceOrigin> parse_service_origin(std::string_view text);

}  // namespace dorvan
