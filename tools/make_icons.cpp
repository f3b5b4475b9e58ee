// Build-time generator of the application icons, all rendered from the window icon drawing so
// that no image file is kept in the source tree:
//   <out>/hicolor/<N>x<N>/apps/<name>.png   for each size given, for the Linux icon theme
//   <out>/icon.icns                         for the macOS bundle
// Usage: dorvan-make-icons <out-dir> <name> <size>...
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/window_icon.hpp"
#include "tools/icns_encoder.hpp"
#include "tools/png_encoder.hpp"

namespace {

namespace fs = std::filesystem;
using dorvan::tools::Bytes;

// The chunk types macOS reads PNG data from, with their pixel sizes. ic10 is the 512-point
// icon at twice the density.
struct IcnsSlot {
    const char* type;
    int size;
};
constexpr IcnsSlot kIcnsSlots[] = {
    {"icp4", 16},  {"icp5", 32},  {"icp6", 64},   {"ic07", 128},
    {"ic08", 256}, {"ic09", 512}, {"ic10", 1024},
};

constexpr int kMinSize = 16;
constexpr int kMaxSize = 1024;

std::optional<int> parse_size(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value < kMinSize || value > kMaxSize) return std::nullopt;
    return value;
}

std::optional<Bytes> icon_png(int size) {
    const auto png = dorvan::tools::encode_opaque_png(dorvan::make_window_icon(size));
    if (!png) std::fprintf(stderr, "dorvan-make-icons: cannot encode the %dx%d icon\n", size, size);
    return png;
}

bool write_file(const fs::path& path, const Bytes& bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "dorvan-make-icons: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

bool write_hicolor_icon(const fs::path& out_dir, const std::string& name, int size) {
    const auto png = icon_png(size);
    const std::string dimensions = std::to_string(size) + "x" + std::to_string(size);
    return png && write_file(out_dir / "hicolor" / dimensions / "apps" / (name + ".png"), *png);
}

bool write_icns(const fs::path& out_dir) {
    std::vector<dorvan::tools::IcnsEntry> entries;
    for (const IcnsSlot& slot : kIcnsSlots) {
        auto png = icon_png(slot.size);
        if (!png) return false;
        entries.push_back({slot.type, std::move(*png)});
    }
    const auto icns = dorvan::tools::encode_icns(entries);
    return icns && write_file(out_dir / "icon.icns", *icns);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: dorvan-make-icons <out-dir> <name> <size>...\n");
        return 2;
    }
    const fs::path out_dir = argv[1];
    const std::string name = argv[2];
    for (int i = 3; i < argc; ++i) {
        const auto size = parse_size(argv[i]);
        if (!size) {
            std::fprintf(stderr, "dorvan-make-icons: bad size '%s' (%d..%d)\n", argv[i], kMinSize,
                         kMaxSize);
            return 2;
        }
        if (!write_hicolor_icon(out_dir, name, *size)) return 1;
    }
    return write_icns(out_dir) ? 0 : 1;
}
