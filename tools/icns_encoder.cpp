#include "tools/icns_encoder.hpp"

#include <cstddef>

namespace dorvan::tools {
namespace {

// Each length, the file's and every chunk's, counts its own 8-byte type and length.
constexpr std::size_t kHeaderSize = 8;

}  // namespace

std::optional<Bytes> encode_icns(const std::vector<IcnsEntry>& entries) {
    std::size_t total = kHeaderSize;
    for (const IcnsEntry& entry : entries) {
        if (entry.type.size() != 4) return std::nullopt;
        total += kHeaderSize + entry.png.size();
    }
    Bytes out;
    out.reserve(total);
    append_text(out, "icns");
    append_be32(out, static_cast<std::uint32_t>(total));
    for (const IcnsEntry& entry : entries) {
        append_text(out, entry.type);
        append_be32(out, static_cast<std::uint32_t>(kHeaderSize + entry.png.size()));
        out.insert(out.end(), entry.png.begin(), entry.png.end());
    }
    return out;
}

}  // namespace dorvan::tools
