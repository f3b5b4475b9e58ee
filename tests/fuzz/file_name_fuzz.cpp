// Cleaning and numbering the names pages wish for their files: whatever the wish, the result is
// one safe entry of the folder, and its numbered variants are distinct and keep the extension.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "saving/dosya_kaydet.hpp"
#include "saving/utf8.hpp"

namespace {

constexpr std::size_t kNameMax = 255;

// The code points of valid UTF-8.
template <typename F>
void for_each_code_point(std::string_view text, F f) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = text[i];
        const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        char32_t value = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) value = (value << 6) | (text[i + k] & 0x3F);
        f(value);
        i += length;
    }
}

bool is_forbidden(char32_t c) {
    return c == '/' || c == '\\' || c == ':' || c <= 0x1F || (c >= 0x7F && c <= 0x9F) ||
           c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

void check_safe_entry(std::string_view name) {
    FUZZ_CHECK(dorvan::is_valid_utf8(name));
    FUZZ_CHECK(!name.empty() && name.size() <= kNameMax);
    FUZZ_CHECK(name != "." && name != "..");
    bool clean = true;
    for_each_code_point(name, [&](char32_t c) { clean = clean && !is_forbidden(c); });
    FUZZ_CHECK(clean);
}

// "." and what follows the last dot, unless that dot is the first character.
std::string_view extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot);
}

const std::filesystem::path kFolders[] = {"/home/u/Downloads", "/home/u/İndir.d", "/", ".",
                                          "Downloads"};

// What the numbered names are made from: "." stands for the folder's own name, ".." for none.
std::string numbered_base(const std::filesystem::path& folder, const std::string& cleaned) {
    if (cleaned == "..") return {};
    if (cleaned != ".") return cleaned;
    const std::string own = folder.filename().string();
    return own == "." || own == ".." ? std::string() : own;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const auto& folder = kFolders[provider.ConsumeIntegralInRange<std::size_t>(0, 4)];
    const int extra = provider.ConsumeIntegralInRange<int>(3, 999);
    const std::string wished = provider.ConsumeRemainingBytesAsString();

    dorvan::fuzz::notes().clear();
    dorvan::fuzz::note("wished", wished);
    dorvan::fuzz::note("folder", folder.string());
    const std::string cleaned = dorvan::clean_file_name(wished);
    dorvan::fuzz::note("cleaned", cleaned);
    // "." and ".." stand for the folder and its parent: never used, only their numbered names.
    const bool taken_always = cleaned == "." || cleaned == "..";
    if (!taken_always) check_safe_entry(cleaned);

    std::set<std::string> names;
    const std::string base = numbered_base(folder, cleaned);
    const std::string_view extension = extension_of(base);
    const std::string_view stem = std::string_view(base).substr(0, base.size() - extension.size());
    std::string_view first_character = stem.substr(0, stem.empty() ? 0 : 1);
    while (first_character.size() < stem.size() && (stem[first_character.size()] & 0xC0) == 0x80) {
        first_character = stem.substr(0, first_character.size() + 1);
    }
    for (const int n : {2, 3, extra, 999}) {
        const std::string numbered = dorvan::numbered_name(folder, cleaned, n);
        dorvan::fuzz::note("numbered", numbered);
        check_safe_entry(numbered);
        const std::string label = " (" + std::to_string(n) + ")";
        // The number stays whole, before the extension where the stem's first character still
        // fits beside them both; else the whole name is cut before the number.
        if (label.size() + extension.size() + first_character.size() <= kNameMax) {
            FUZZ_CHECK(std::string_view(numbered).ends_with(label + std::string(extension)));
        } else {
            FUZZ_CHECK(std::string_view(numbered).ends_with(label));
        }
        names.insert(numbered);
    }
    FUZZ_CHECK(names.size() == (extra == 3 || extra == 999 ? 3u : 4u));
    return 0;
}
