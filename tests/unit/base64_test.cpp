#include "saving/base64.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>

namespace dorvan {
namespace {

using namespace std::string_literals;

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Without padding; choose_alphabet picks, per symbol, which alphabet writes it.
template <class Choose>
std::string encode(const std::string& bytes, Choose choose_alphabet) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (unsigned char byte : bytes) {
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += choose_alphabet()[(bits >> count) & 63];
        }
    }
    if (count > 0) out += choose_alphabet()[(bits << (6 - count)) & 63];
    return out;
}

std::string random_bytes(std::mt19937& rng, std::size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = char(rng());
    return bytes;
}

TEST(DecodeBase64Lenient, Table) {
    const struct {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"Q", ""},  // a single trailing symbol adds nothing
        {"QUJDR", "ABC"},
        {"QUJDRA", "ABCD"},
        {"QU=JD", "ABC"},
        {"=Q=U=J=D=", "ABC"},
        {"QU\r\nJD\n", "ABC"},
        {" Q\tU J\fD ", "ABC"},
        {"QU\xC3\xA9JD", "ABC"},  // each byte of "é" skipped
        {"\xFFQUJD\x80", "ABC"},
        {"+/+/", "\xFB\xFF\xBF"s},
        {"-_-_", "\xFB\xFF\xBF"s},
        {"-/+_", "\xFB\xFF\xBF"s},
        {"AAAA", "\0\0\0"s},
        {"09az", "\xD3\xD6\xB3"s},
        {"!#$%&*.~QUJD", "ABC"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_base64_lenient(c.text), c.bytes) << c.text;
}

TEST(DecodeBase64Lenient, EveryByteValueRoundTrips) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += char(i);
    EXPECT_EQ(decode_base64_lenient(encode(bytes, [] { return kStandard; })), bytes);
    EXPECT_EQ(decode_base64_lenient(encode(bytes, [] { return kUrlSafe; })), bytes);
}

// Long texts go through whole blocks; noise at random places shifts the blocks against the
// groups of four, which the decoder has to follow.
TEST(DecodeBase64Lenient, LongTextsWithNoiseAnywhere) {
    std::mt19937 rng(7);
    const std::string noise[] = {"=", "\n", "\r\n", " ", "==", "\xC3\xA9", "\x80", "\t\t\t"};
    for (std::size_t size : {0u, 1u, 2u, 3u, 11u, 12u, 13u, 47u, 48u, 100u, 1000u, 65537u}) {
        const std::string bytes = random_bytes(rng, size);
        const std::string clean = encode(bytes, [&] { return rng() % 2 ? kStandard : kUrlSafe; });
        ASSERT_EQ(decode_base64_lenient(clean), bytes) << size;

        std::string noisy;
        for (char c : clean) {
            if (rng() % 23 == 0) noisy += noise[rng() % std::size(noise)];
            noisy += c;
        }
        noisy += "==";
        ASSERT_EQ(decode_base64_lenient(noisy), bytes) << size;

        // Line breaks every 76 symbols, as mail-style encoders write them.
        std::string wrapped;
        for (std::size_t i = 0; i < clean.size(); i += 76) wrapped += clean.substr(i, 76) + "\r\n";
        ASSERT_EQ(decode_base64_lenient(wrapped), bytes) << size;
    }
}

// A long text is decoded a piece at a time into a small buffer; cuts fall inside groups of
// four, inside noise and next to it, and the output never exceeds the stated room.
TEST(DecodeBase64Lenient, PiecesCutAnywhereGiveTheWholeResult) {
    std::mt19937 rng(11);
    const std::string bytes = random_bytes(rng, 5000);
    std::string noisy;
    for (char c : encode(bytes, [] { return kStandard; })) {
        if (rng() % 17 == 0) noisy += rng() % 2 ? "\r\n" : "=";
        noisy += c;
    }
    for (std::size_t piece : {1u, 2u, 3u, 5u, 16u, 17u, 63u, 1000u}) {
        Base64Carry carry;
        std::string out;
        for (std::size_t at = 0; at < noisy.size(); at += piece) {
            const std::string_view part = std::string_view(noisy).substr(at, piece);
            const std::size_t room = base64_decoded_bound(part.size());
            std::string buffer(room + 16, '\x5A');
            const std::size_t written = decode_base64_lenient(part, carry, buffer.data());
            ASSERT_LE(written, room) << piece;
            ASSERT_EQ(buffer.substr(room), std::string(16, '\x5A')) << piece;
            out.append(buffer, 0, written);
        }
        EXPECT_EQ(out, bytes) << piece;
    }
}

}  // namespace
}  // namespace dorvan
