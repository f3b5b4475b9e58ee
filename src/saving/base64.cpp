#include "saving/base64.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dorvan {
namespace {

// Values are computed from ranges, not looked up, so the loop touches no table and the same
// rules serve the scalar and the vector path.
inline int symbol_value(unsigned char c) {
    int value = -1;
    value = (unsigned(c - 'A') < 26u) ? c - 'A' : value;
    value = (unsigned(c - 'a') < 26u) ? c - 'a' + 26 : value;
    value = (unsigned(c - '0') < 10u) ? c - '0' + 52 : value;
    value = (c == '+' || c == '-') ? 62 : value;
    value = (c == '/' || c == '_') ? 63 : value;
    return value;
}

// The decoding state: the last 24 bits seen and how many of them are not yet written.
struct Decoder {
    std::uint32_t accumulator = 0;
    int pending = 0;
    char* out;

    void step(unsigned char c) {
        const int value = symbol_value(c);
        if (value < 0) return;
        accumulator = ((accumulator << 6) | unsigned(value)) & 0xFFFFFFu;
        if (pending == 0) {
            pending = 6;
        } else {
            pending -= 2;
            *out++ = char(accumulator >> pending);
        }
    }
};

// GCC/Clang vector extensions: portable source that becomes SSE2 or NEON code.
using U8x16 = unsigned char __attribute__((vector_size(16)));
using U16x8 = std::uint16_t __attribute__((vector_size(16)));
using U32x4 = std::uint32_t __attribute__((vector_size(16)));

constexpr std::size_t kBlock = 16;

// Decodes 16 bytes into 12 when all are symbols and returns 16; otherwise writes nothing and
// returns how many leading bytes are symbols. Only valid at a group boundary (pending == 0),
// where four symbols fully determine three bytes.
inline std::size_t decode_block(const char* in, char* out) {
    U8x16 c;
    std::memcpy(&c, in, sizeof c);
    const U8x16 upper = U8x16((c - 'A') < 26);
    const U8x16 lower = U8x16((c - 'a') < 26);
    const U8x16 digit = U8x16((c - '0') < 10);
    const U8x16 s62 = U8x16(c == '+') | U8x16(c == '-');
    const U8x16 s63 = U8x16(c == '/') | U8x16(c == '_');
    const U8x16 valid = upper | lower | digit | s62 | s63;

    std::uint64_t halves[2];
    std::memcpy(halves, &valid, sizeof halves);
    if ((halves[0] & halves[1]) != ~std::uint64_t{0}) {
        if (halves[0] != ~std::uint64_t{0}) return std::size_t(std::countr_one(halves[0]) / 8);
        return 8 + std::size_t(std::countr_one(halves[1]) / 8);
    }

    const U8x16 value = ((c - 'A') & upper) | ((c - ('a' - 26)) & lower) |
                        ((c + (52 - '0')) & digit) | (62 & s62) | (63 & s63);
    // Pairs of 6-bit values into 12 bits, then pairs of those into 24 bits per 32-bit lane.
    const U16x8 pairs = U16x8(value);
    const U16x8 twelve = ((pairs & 0xFF) << 6) | (pairs >> 8);
    const U32x4 quads = U32x4(twelve);
    const U32x4 bits24 = ((quads & 0xFFFF) << 12) | (quads >> 16);
    // The first symbol holds the highest bits: turn each lane into bytes in output order.
    const U32x4 ordered = ((bits24 >> 16) & 0xFF) | (bits24 & 0xFF00) | ((bits24 & 0xFF) << 16);

    std::uint64_t lanes[2];
    std::memcpy(lanes, &ordered, sizeof lanes);
    const std::uint64_t first8 =
        (lanes[0] & 0xFFFFFF) | ((lanes[0] >> 32) << 24) | (lanes[1] << 48);
    const std::uint32_t last4 =
        std::uint32_t((lanes[1] >> 16) & 0xFF) | std::uint32_t((lanes[1] >> 32) << 8);
    std::memcpy(out, &first8, 8);
    std::memcpy(out + 8, &last4, 4);
    return kBlock;
}

}  // namespace

std::size_t base64_decoded_bound(std::size_t text_size) {
    // Three bytes per four symbols, and one more from bits carried in.
    return text_size / 4 * 3 + text_size % 4 * 3 / 4 + 1;
}

std::size_t decode_base64_lenient(std::string_view piece, Base64Carry& carry, char* out) {
    Decoder decoder{.accumulator = carry.bits, .pending = carry.pending, .out = out};
    const std::size_t n = piece.size();
    const char* in = piece.data();
    std::size_t i = 0;
    // The block's byte packing reads lanes as little-endian words.
    constexpr bool kVector = std::endian::native == std::endian::little;
    while (i < n) {
        if (kVector && decoder.pending == 0 && n - i >= kBlock) {
            const std::size_t symbols = decode_block(in + i, decoder.out);
            if (symbols == kBlock) {
                i += kBlock;
                decoder.out += 12;
                continue;
            }
            // Through the first byte that is not a symbol, then back to whole blocks.
            for (const std::size_t end = i + symbols + 1; i < end; ++i) decoder.step(in[i]);
            continue;
        }
        decoder.step(in[i++]);
    }
    carry = {decoder.accumulator, decoder.pending};
    return std::size_t(decoder.out - out);
}

std::string decode_base64_lenient(std::string_view text) {
    std::string bytes(base64_decoded_bound(text.size()), '\0');
    Base64Carry carry;
    bytes.resize(decode_base64_lenient(text, carry, bytes.data()));
    return bytes;
}

}  // namespace dorvan
