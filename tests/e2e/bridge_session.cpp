/*
 * Independent helpers that compute the bytes, hashes and sorted lists a test compares with what a
 * page saved.
 */
#include "bridge_session.hpp"

#include <glib.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace dorvan::test {

std::string pseudo_random(std::size_t n, std::uint32_t seed) {
    std::string out(n, '\0');
    // A zero seed would give only zero bytes. Seed 1 becomes 8193, then 270369 after the last
    // shift, so the first byte is 33.
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<char>(x & 255u);
    }
    return out;
}

std::optional<std::string> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::optional<std::string> file_sha256(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    std::vector<char> buffer(std::size_t{1} << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually falls short and ends the loop, but gcount still covers its bytes,
        // so the tail is hashed.
        g_checksum_update(sum, reinterpret_cast<const guchar*>(buffer.data()),
                          static_cast<gssize>(in.gcount()));
    }
    // The checksum owns this string, so it is copied before the free.
    std::string hex = g_checksum_get_string(sum);
    g_checksum_free(sum);
    return hex;
}

}  // namespace dorvan::test
