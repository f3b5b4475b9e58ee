#include "webshell/common/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "webshell/common/fd.hpp"

namespace webshell {
namespace {

namespace fs = std::filesystem;

std::string system_error(int error) {
    return std::strerror(error);
}

}  // namespace

MaybeError make_folders(const fs::path& folder) {
    fs::path partial;
    for (const fs::path& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return "cannot make the folder " + partial.string() + ": " + system_error(errno);
        }
    }
    return std::nullopt;
}

MaybeError write_atomically(const fs::path& path, std::string_view text) {
    const fs::path folder = path.parent_path();
    if (auto error = make_folders(folder)) return error;
    std::string temporary = (folder / ("." + path.filename().string() + "-XXXXXX")).string();
    OwnedFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) {
        return "cannot make a file in " + folder.string() + ": " + system_error(errno);
    }
    // Synced before the rename, so that after a crash the name never holds an empty file.
    bool written = write_all(fd.get(), text) && ::fsync(fd.get()) == 0;
    int error = errno;
    if (!fd.close() && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return "cannot write " + path.string() + ": " + system_error(error);
    }
    return std::nullopt;
}

}  // namespace webshell
