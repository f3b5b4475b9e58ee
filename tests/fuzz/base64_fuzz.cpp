// The lenient base64 decoder: decoding a text in pieces cut anywhere, with the carry between
// them, gives what decoding it whole gives, and both give what a plain reference decoder gives.
// Every piece is decoded into exactly the room base64_decoded_bound promises, so that a write
// past it is caught.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "saving/base64.hpp"

namespace {

// Both alphabets, one symbol at a time; every other byte is skipped, and bits that do not make
// a whole byte at the end are dropped.
std::string reference_decode(std::string_view text) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const unsigned char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '+' || c == '-') {
            value = 62;
        } else if (c == '/' || c == '_') {
            value = 63;
        } else {
            continue;
        }
        bits = (bits << 6) | std::uint32_t(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    std::vector<std::size_t> cuts(provider.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (auto& cut : cuts) cut = provider.ConsumeIntegralInRange<std::size_t>(0, 80);
    const std::string text = provider.ConsumeRemainingBytesAsString();

    const std::string expected = reference_decode(text);
    FUZZ_CHECK(dorvan::decode_base64_lenient(text) == expected);

    std::string pieces;
    dorvan::Base64Carry carry;
    auto decode_piece = [&](std::string_view piece) {
        const std::size_t room = dorvan::base64_decoded_bound(piece.size());
        const auto out = std::make_unique<char[]>(room);
        const std::size_t written = dorvan::decode_base64_lenient(piece, carry, out.get());
        FUZZ_CHECK(written <= room);
        FUZZ_CHECK(carry.pending >= 0 && carry.pending < 8);
        pieces.append(out.get(), written);
    };
    for (std::size_t at = 0, k = 0; at < text.size(); ++k) {
        // The pieces' sizes in turn; the rest in one piece when there are none.
        std::size_t length = text.size() - at;
        if (!cuts.empty()) length = std::min(cuts[k % cuts.size()], length);
        if (length == 0) {
            decode_piece({});
            length = 1;
        }
        decode_piece(std::string_view(text).substr(at, length));
        at += length;
    }
    FUZZ_CHECK(pieces == expected);
    return 0;
}
