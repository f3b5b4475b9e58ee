#include "saving/utf8.hpp"

#include "webshell/common/utf8_sequence.hpp"

namespace dorvan {

std::string with_valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t consumed = 0;
        if (webshell::utf8_sequence_at(text, i, consumed) != 0) {
            out.append(text.substr(i, consumed));
        } else {
            out += webshell::kReplacementCharacter;
        }
        i += consumed;
    }
    return out;
}

bool is_valid_utf8(std::string_view text) {
    return with_valid_utf8(text) == text;
}

}  // namespace dorvan
