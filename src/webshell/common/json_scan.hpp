// The inner loop shared by the JSON readers: stretches of plain string text (base64 above all)
// can be tens of MB, so they are skipped 64 bytes at a time.
#pragma once

#include <cstdint>
#include <cstring>

namespace webshell::json_scan {

using U8x16 = unsigned char __attribute__((vector_size(16)));

// Lanes set where a byte is not plain string text.
inline U8x16 stops(const std::uint8_t* p) {
    U8x16 c;
    std::memcpy(&c, p, sizeof c);
    // Below 0x20 or from 0x80 up: c - 0x20 wraps to 0x60 and above.
    return U8x16(U8x16(c - 0x20) >= 0x60) | U8x16(c == '"') | U8x16(c == '\\');
}

inline bool any(U8x16 lanes) {
    std::uint64_t halves[2];
    std::memcpy(halves, &lanes, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// The first byte at or after p that is not plain string text (a control character, a quote, a
// backslash or a non-ASCII byte), or end.
inline const std::uint8_t* skip_plain_text(const std::uint8_t* p, const std::uint8_t* end) {
    while (end - p >= 64) {
        if (any(stops(p) | stops(p + 16) | stops(p + 32) | stops(p + 48))) break;
        p += 64;
    }
    while (end - p >= 16 && !any(stops(p))) p += 16;
    while (p != end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\') ++p;
    return p;
}

}  // namespace webshell::json_scan
