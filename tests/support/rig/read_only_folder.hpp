// A folder made read-only for everyone, root included, while this lives: a read-only bind mount
// of itself, so that what is in it (the session bus's socket) stays reachable.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace dorvan::test {

class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(std::filesystem::path folder) : at_(std::move(folder)) {
        if (::mount(at_.c_str(), at_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            error_ = std::strerror(errno);
            return;
        }
        mounted_ = true;
        if (::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
            error_ = std::strerror(errno);
        }
    }
    ~ReadOnlyFolder() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Empty once it is read-only.
    const std::string& error() const { return error_; }

  private:
    std::filesystem::path at_;
    bool mounted_ = false;
    std::string error_;
};

// dconf keeps its state in the runtime folder and reports a critical in each of WebKit's
// processes where it cannot, which the test run makes fatal; settings stay in memory instead.
inline constexpr const char* kSettingsInMemory = "GSETTINGS_BACKEND=memory";

}  // namespace dorvan::test
