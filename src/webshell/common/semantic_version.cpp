#include <charconv>

#include "webshell/shell_config.hpp"

namespace webshell {

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    std::uint64_t parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
        if (text.front() == '0' && text.size() > 1 && text[1] >= '0' && text[1] <= '9') {
            return std::nullopt;  // no leading zeros
        }
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parts[i]);
        if (ec != std::errc{}) return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (i < 2) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
    }
    if (!text.empty()) return std::nullopt;
    return SemanticVersion{parts[0], parts[1], parts[2]};
}

}  // namespace webshell
