#include "webshell/common/content_rules.hpp"

#include <nlohmann/json.hpp>
#include <string_view>

namespace webshell {
namespace {

// The address, fragment aside, as a pattern that matches it whole and nothing else; a fragment
// may follow, since the engine may or may not keep it on the load.
std::optional<std::string> exact_address_pattern(std::string_view address) {
    // The fragment too: the pattern's "." takes no line break, so such a fragment would slip by.
    for (char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e) return std::nullopt;
    }
    address = address.substr(0, address.find('#'));
    std::string pattern = "^";
    for (char c : address) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "(#.*)?$";
}

}  // namespace

std::optional<std::string> top_document_block_rules(const std::vector<std::string>& addresses) {
    auto rules = nlohmann::json::array();
    for (const auto& address : addresses) {
        auto pattern = exact_address_pattern(address);
        if (!pattern) return std::nullopt;
        rules.push_back({{"trigger",
                          {{"url-filter", *pattern},
                           {"url-filter-is-case-sensitive", true},
                           {"resource-type", {"document"}},
                           {"load-context", {"top-frame"}}}},
                         {"action", {{"type", "block"}}}});
    }
    return rules.dump();
}

}  // namespace webshell
