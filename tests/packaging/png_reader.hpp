// Decodes PNG files with libpng, an implementation independent of the one that wrote them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "webshell/app_context.hpp"

namespace dorvan::test {

struct DecodedPng {
    webshell::Image image;  // always RGBA, 8 bits a channel
    bool has_alpha_channel = false;
};

std::optional<DecodedPng> decode_png(const std::vector<std::uint8_t>& bytes);

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);

}  // namespace dorvan::test
