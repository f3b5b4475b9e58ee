/*
 * Copies text while replacing malformed UTF-8, and tests validity by checking whether that copy
 * differs from the input.
 */
#include "bridge/utf8.hpp"

namespace dorvan {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string with_valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = text[i];
        if (lead < 0x80) {
            out += char(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        }
        // Counts the bytes that fit the sequence so far. It starts at 1, so even a bad lead byte
        // moves `i` on. For E2 82 41, `length` is 3 and `valid` stops at 2: one replacement is
        // written and 41 is then read as "A".
        std::size_t valid = 1;
        while (valid < length && i + valid < text.size()) {
            const unsigned char next = text[i + valid];
            if (next < (valid == 1 ? low : 0x80) || next > (valid == 1 ? high : 0xBF)) break;
            ++valid;
        }
        if (length != 0 && valid == length) {
            out.append(text.substr(i, length));
        } else {
            out += kReplacement;
        }
        i += valid;
    }
    return out;
}

bool is_valid_utf8(std::string_view text) {
    // The copy is well-formed, so it cannot equal malformed input; a replacement character already
    // in the text is copied unchanged and passes.
    return with_valid_utf8(text) == text;
}

}  // namespace dorvan
