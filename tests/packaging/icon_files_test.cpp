// The generated icons: every hicolor size and every icns chunk must be an opaque PNG of its size
// showing exactly the window icon drawing at that size.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/window_icon.hpp"
#include "png_reader.hpp"

namespace {

namespace fs = std::filesystem;
using dorvan::test::decode_png;
using dorvan::test::read_bytes;

const fs::path kIconsDir = DORVAN_ICONS_DIR;

// Checks one PNG against the drawing; `what` names it in failures.
void expect_drawing(const std::vector<std::uint8_t>& png, int size, const std::string& what) {
    // Decoding always yields four bytes a pixel, and the alpha loop and the comparison below rely
    // on that layout.
    const auto decoded = decode_png(png);
    // A fatal assertion leaves only this helper, so the caller's loop still goes on to its
    // remaining sizes.
    ASSERT_TRUE(decoded) << what << " is no readable PNG";
    EXPECT_EQ(decoded->image.width, size) << what;
    EXPECT_EQ(decoded->image.height, size) << what;
    std::size_t translucent = 0;
    // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4.
    for (std::size_t i = 3; i < decoded->image.rgba.size(); i += 4)
        if (decoded->image.rgba[i] != 0xFF) ++translucent;
    EXPECT_EQ(translucent, 0u) << what << " has pixels that are not opaque";
    // Equal pixels also prove the channel order and that no rows were shifted or dropped.
    EXPECT_TRUE(decoded->image.rgba == dorvan::make_window_icon(size).rgba)
        << what << " differs from the window icon drawing";
}

TEST(HicolorIcons, EveryThemeSizeIsTheOpaqueDrawingAtThatSize) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string dimensions = std::to_string(size) + "x" + std::to_string(size);
        const fs::path path =
            kIconsDir / "hicolor" / dimensions / "apps" / "com.dorvan.desktop.png";
        ASSERT_TRUE(fs::exists(path)) << path;
        expect_drawing(read_bytes(path), size, path.string());
    }
}

// Reads four bytes, most significant first: 00 00 01 08 gives 264. Each byte is widened before its
// shift, since a byte promoted to int could overflow when shifted by 24. The caller makes sure
// that at + 3 is inside the vector.
std::uint32_t be32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

TEST(MacIcon, ChunkTableCoversTheFileAndHoldsEverySizeOnce) {
    const auto icns = read_bytes(kIconsDir / "icon.icns");
    // The magic and the length read below take up these eight bytes, so this check has to come
    // first.
    ASSERT_GE(icns.size(), 8u);
    ASSERT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
    ASSERT_EQ(be32(icns, 4), icns.size()) << "header length is not the file length";

    std::map<std::string, std::vector<std::uint8_t>> chunks;
    std::size_t at = 8;
    while (at < icns.size()) {
        ASSERT_LE(at + 8, icns.size()) << "truncated chunk header at " << at;
        const std::string type(icns.begin() + at, icns.begin() + at + 4);
        const std::uint32_t length = be32(icns, at + 4);
        // A chunk's length counts its own eight-byte header. A smaller value would put the end of
        // the payload before its start, and zero would keep the loop at the same place forever.
        ASSERT_GE(length, 8u) << type;
        ASSERT_LE(at + length, icns.size()) << type << " runs past the end";
        // A duplicate fails the test but does not stop the walk; the later payload replaces the
        // earlier one.
        EXPECT_TRUE(chunks.count(type) == 0) << type << " appears twice";
        chunks[type].assign(icns.begin() + at + 8, icns.begin() + at + length);
        // A chunk at 8 with length 108 has its payload from 16 up to 116, where the next header
        // begins.
        at += length;
    }
    EXPECT_EQ(at, icns.size());

    const std::map<std::string, int> expected{{"icp4", 16},  {"icp5", 32},  {"icp6", 64},
                                              {"ic07", 128}, {"ic08", 256}, {"ic09", 512},
                                              {"ic10", 1024}};
    // Equal counts, together with the presence check on each expected type below, leave no room
    // for an unexpected chunk.
    ASSERT_EQ(chunks.size(), expected.size());
    for (const auto& [type, size] : expected) {
        ASSERT_TRUE(chunks.count(type)) << type << " is missing";
        expect_drawing(chunks[type], size, "icns chunk " + type);
    }
}

}  // namespace
