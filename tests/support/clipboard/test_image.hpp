// The images the clipboard owner offers and the tests expect pages to see: every pixel's colour
// follows from its place, so a test can check any size without a file to compare with.
#pragma once

#include <cstdint>

namespace dorvan::test {

struct Rgb {
    std::uint8_t r, g, b;
};

inline Rgb test_image_pixel(int x, int y) {
    return {static_cast<std::uint8_t>(x * 37 + y * 11),
            static_cast<std::uint8_t>(x * 5 + y * 91 + 7),
            static_cast<std::uint8_t>(x * 13 + y * 3 + 200)};
}

// FNV-1a over the image's RGBA bytes, row by row, every pixel opaque: what the test pages
// compute from the pasted file's pixels.
inline std::uint32_t test_image_hash(int width, int height) {
    std::uint32_t hash = 2166136261u;
    auto add = [&hash](std::uint8_t byte) {
        hash ^= byte;
        hash *= 16777619u;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb p = test_image_pixel(x, y);
            add(p.r);
            add(p.g);
            add(p.b);
            add(255);
        }
    }
    return hash;
}

}  // namespace dorvan::test
