// Stands in for xdg-open on a test desktop: appends its arguments, as one JSON array line, to
// xdg-open.log in the folder above its own, and does nothing else. The desktop copies this program
// into its bin/ folder, so the log location needs no environment variable that the program under
// test might drop.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/rig/arg_log.hpp"

int main(int argc, char** argv) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::fprintf(stderr, "xdg-open (test): cannot find itself: %s\n", ec.message().c_str());
        return 1;
    }
    const std::filesystem::path log = self.parent_path().parent_path() / "xdg-open.log";

    std::string line =
        dorvan::test::encode_arg_line(std::vector<std::string>(argv + 1, argv + argc)) + "\n";

    int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "xdg-open (test): %s: %s\n", log.c_str(), std::strerror(errno));
        return 1;
    }
    // One write under a lock, so lines of calls made at the same time never interleave.
    ::flock(fd, LOCK_EX);
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::fprintf(stderr, "xdg-open (test): write: %s\n", std::strerror(errno));
            ::close(fd);
            return 1;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
    return 0;
}
