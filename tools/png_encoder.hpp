// Minimal PNG writer for the generated icons: 8-bit RGB, one IDAT chunk, no ancillary chunks.
#pragma once

#include <optional>

#include "tools/byte_buffer.hpp"
#include "webshell/app_context.hpp"

namespace dorvan::tools {

// The image as an RGB PNG. Nothing when the pixel buffer does not match the size, when a pixel
// is not fully opaque (dropping alpha would change how it looks), or when compression fails.
std::optional<Bytes> encode_opaque_png(const webshell::Image& image);

}  // namespace dorvan::tools
