// Files written whole or not at all: a reader, or a crash, finds the old file or the new one,
// never a part.
#pragma once

#include <filesystem>
#include <string_view>

#include "webshell/result.hpp"

namespace webshell {

// Each missing folder of the path, made for the user alone as the XDG rules ask.
MaybeError make_folders(const std::filesystem::path& folder);

// Writes the whole text into a new file of the same folder (its missing folders made), synced,
// then renamed over the path.
MaybeError write_atomically(const std::filesystem::path& path, std::string_view text);

}  // namespace webshell
