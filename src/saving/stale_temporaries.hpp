// Hidden files a save was being written into when an earlier run ended without its exit path
// (killed, or the power went): nothing else would ever remove them.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

namespace dorvan {

// A file still being written is touched far more often than this, so one left alone this long
// is nobody's, even with a second run of the program on another machine sharing the folder.
inline constexpr std::chrono::minutes kStaleAfter{2};

// Removes the regular files of the folder whose names begin with one of the prefixes and that
// were last written before now - kStaleAfter: never a link (nor what it points to), a folder or
// any other name. Returns how many went.
std::size_t remove_stale_temporaries(
    const std::filesystem::path& folder, const std::vector<std::string_view>& prefixes,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace dorvan
