/*
 * Copies the text one character at a time up to the limit, putting a replacement where no valid
 * sequence is found, and makes room for an ellipsis only if input is left over.
 */
#include "webshell/common/notification_text.hpp"

#include "webshell/common/utf8_sequence.hpp"

namespace webshell {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

}  // namespace

std::string cut_text(std::string_view text, std::size_t max_chars) {
    std::string out;
    std::size_t i = 0;
    std::size_t chars = 0;
    std::size_t before_last = 0;  // the size of out before its last allowed character
    while (i < text.size() && chars < max_chars) {
        if (chars + 1 == max_chars) before_last = out.size();
        std::size_t consumed = 0;
        if (utf8_sequence_at(text, i, consumed) != 0) {
            out.append(text.substr(i, consumed));
        } else {
            out.append(kReplacementCharacter);
        }
        i += consumed;
        ++chars;
    }
    // With max_chars 3, abcd stops after abc with before_last at 2 and becomes ab…, while abc is
    // used up and stays whole.
    if (i < text.size() && max_chars > 0) {
        out.resize(before_last);
        out.append(kEllipsis);
    }
    return out;
}

}  // namespace webshell
