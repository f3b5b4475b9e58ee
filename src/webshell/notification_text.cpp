#include "webshell/notification_text.hpp"

namespace webshell {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";     // U+2026

// The length of the well-formed sequence at text[i], or 0 when it is ill-formed; `consumed` is
// how many bytes make up the character either way (a maximal ill-formed subsequence is one).
std::size_t sequence_at(std::string_view text, std::size_t i, std::size_t& consumed) {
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
    while (consumed < length && i + consumed < text.size()) {
        const auto next = static_cast<unsigned char>(text[i + consumed]);
        if (next < (consumed == 1 ? low : 0x80) || next > (consumed == 1 ? high : 0xBF)) break;
        ++consumed;
    }
    return length != 0 && consumed == length ? length : 0;
}

}  // namespace

std::string cut_text(std::string_view text, std::size_t max_chars) {
    std::string out;
    std::size_t i = 0;
    std::size_t chars = 0;
    std::size_t before_last = 0;  // the size of out before its last allowed character
    while (i < text.size() && chars < max_chars) {
        if (chars + 1 == max_chars) before_last = out.size();
        std::size_t consumed = 0;
        if (sequence_at(text, i, consumed) != 0) {
            out.append(text.substr(i, consumed));
        } else {
            out.append(kReplacement);
        }
        i += consumed;
        ++chars;
    }
    if (i < text.size() && max_chars > 0) {
        out.resize(before_last);
        out.append(kEllipsis);
    }
    return out;
}

NotificationText cut_notification(std::string_view title, std::string_view body) {
    return {cut_text(title, kNotificationTitleChars), cut_text(body, kNotificationBodyChars)};
}

}  // namespace webshell
