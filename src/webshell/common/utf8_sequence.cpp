/*
 * Measures one UTF-8 character by letting its lead byte fix the length and the second byte's
 * range, then counting the continuation bytes that fit.
 */
#include "webshell/common/utf8_sequence.hpp"

namespace webshell {

// `i` must be below text.size(): the lead byte is read unchecked.
std::size_t utf8_sequence_at(std::string_view text, std::size_t i, std::size_t& consumed) {
    const auto lead = static_cast<unsigned char>(text[i]);
    consumed = 1;
    if (lead < 0x80) return 1;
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
    // E2 82 41 stops at 41 with `consumed` 2 and gives 0, so decoding can resume at 41.
    while (consumed < length && i + consumed < text.size()) {
        const auto next = static_cast<unsigned char>(text[i + consumed]);
        if (next < (consumed == 1 ? low : 0x80) || next > (consumed == 1 ? high : 0xBF)) break;
        ++consumed;
    }
    return length != 0 && consumed == length ? length : 0;
}

}  // namespace webshell
