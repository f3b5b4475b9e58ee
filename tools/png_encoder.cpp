/*
 * Turns an opaque RGBA image into a complete PNG in memory. Pixels lose their alpha and become
 * scanlines, these are compressed into one zlib stream, and that is framed between the header and
 * end chunks. When a step fails, nothing is returned, before any of the PNG is assembled.
 */
#include "tools/png_encoder.hpp"

#include <zlib.h>

#include <cstddef>
#include <string_view>

namespace dorvan::tools {
namespace {

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kBitDepth = 8;
constexpr std::uint8_t kColourTypeRgb = 2;
constexpr std::uint8_t kFilterNone = 0;

// length, type, data, then a CRC over type and data.
void append_chunk(Bytes& out, std::string_view type, const Bytes& data) {
    append_be32(out, static_cast<std::uint32_t>(data.size()));
    // An offset, not a pointer, because the inserts below may reallocate. The CRC starts here and
    // so leaves out the length.
    const std::size_t type_at = out.size();
    append_text(out, type);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc =
        crc32(crc32(0L, Z_NULL, 0), out.data() + type_at, static_cast<uInt>(out.size() - type_at));
    append_be32(out, static_cast<std::uint32_t>(crc));
}

// Scanlines of RGB pixels, each led by its filter byte.
std::optional<Bytes> rgb_scanlines(const webshell::Image& image) {
    Bytes raw;
    // For 16x16 this is 16 * (1 + 48) = 784 bytes.
    raw.reserve(static_cast<std::size_t>(image.height) * (1 + image.width * 3));
    const std::uint8_t* pixel = image.rgba.data();
    for (int row = 0; row < image.height; ++row) {
        raw.push_back(kFilterNone);
        for (int col = 0; col < image.width; ++col, pixel += 4) {
            if (pixel[3] != 0xFF) return std::nullopt;
            raw.insert(raw.end(), pixel, pixel + 3);
        }
    }
    return raw;
}

std::optional<Bytes> deflate(const Bytes& raw) {
    // Goes in as the buffer's capacity and comes back as the compressed length, hence the resize.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return std::nullopt;
    packed.resize(size);
    return packed;
}

}  // namespace

std::optional<Bytes> encode_opaque_png(const webshell::Image& image) {
    // rgb_scanlines walks the buffer without bounds checks and relies on this exact size match.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return std::nullopt;
    const auto raw = rgb_scanlines(image);
    if (!raw) return std::nullopt;
    const auto packed = deflate(*raw);
    if (!packed) return std::nullopt;

    Bytes header;
    append_be32(header, static_cast<std::uint32_t>(image.width));
    append_be32(header, static_cast<std::uint32_t>(image.height));
    // Bit depth, colour type, then compression, filter and interlace methods (all 0).
    header.insert(header.end(), {kBitDepth, kColourTypeRgb, 0, 0, 0});

    Bytes png(std::begin(kSignature), std::end(kSignature));
    append_chunk(png, "IHDR", header);
    append_chunk(png, "IDAT", *packed);
    // Even without data the chunk takes 12 bytes: zero length, type and CRC.
    append_chunk(png, "IEND", {});
    return png;
}

}  // namespace dorvan::tools
