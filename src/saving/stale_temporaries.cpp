/*
 * Scans one folder, without descending into subfolders, and unlinks old regular files whose names
 * match a prefix. Checks and removals go through the one open directory descriptor, so they stay
 * in that folder even if its path is renamed meanwhile.
 */
#include "saving/stale_temporaries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

namespace dorvan {
namespace {

struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool has_prefix(std::string_view name, const std::vector<std::string_view>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view prefix) {
        // An empty prefix would match every name in the folder.
        return !prefix.empty() && name.substr(0, prefix.size()) == prefix;
    });
}

}  // namespace

std::size_t remove_stale_temporaries(const std::filesystem::path& folder,
                                     const std::vector<std::string_view>& prefixes,
                                     std::chrono::system_clock::time_point now) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    // Owns fd from here.
    const std::unique_ptr<DIR, CloseDir> dir(fdopendir(fd));
    if (!dir) {
        // A failed fdopendir leaves the descriptor with the caller, so it is closed by hand.
        close(fd);
        return 0;
    }
    // In whole seconds, like st_mtime: with now at 1000 the cutoff is 880, so a file written at
    // 880 goes and one at 881 stays.
    const auto cutoff = std::chrono::system_clock::to_time_t(now - kStaleAfter);
    std::size_t removed = 0;
    while (const dirent* entry = readdir(dir.get())) {
        if (!has_prefix(entry->d_name, prefixes)) continue;
        struct stat status {};
        // The entry itself: a link is neither followed nor removed.
        if (fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(status.st_mode) || status.st_mtime > cutoff) continue;
        if (unlinkat(fd, entry->d_name, 0) == 0) ++removed;
    }
    return removed;
}

}  // namespace dorvan
