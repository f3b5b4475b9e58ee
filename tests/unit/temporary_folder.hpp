// A new private folder under the system's temporary folder, for a test's files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace dorvan::test {

// "<tmp>/<prefix>-XXXXXX", mode 0700; nothing when it cannot be made. The test removes it.
inline std::optional<std::filesystem::path> make_temporary_folder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    return std::filesystem::path(pattern);
}

}  // namespace dorvan::test
