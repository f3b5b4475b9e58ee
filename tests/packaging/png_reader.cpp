/*
 * Loads a file into bytes and decodes PNG bytes to RGBA pixels with libpng's simplified API,
 * reporting undecodable input as no value.
 */
#include "png_reader.hpp"

#include <png.h>

#include <fstream>
#include <iterator>

namespace dorvan::test {

std::optional<DecodedPng> decode_png(const std::vector<std::uint8_t>& bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return std::nullopt;
    DecodedPng decoded;
    // Taken before format is overwritten below, while it still describes the file itself.
    decoded.has_alpha_channel = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = PNG_FORMAT_RGBA;
    decoded.image.width = static_cast<int>(png.width);
    decoded.image.height = static_cast<int>(png.height);
    // The size follows from the format just set: 16 by 16 pixels need 1024 bytes.
    decoded.image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, decoded.image.rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    return decoded;
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace dorvan::test
