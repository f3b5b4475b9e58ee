/*
 * Holds the settings in memory behind a mutex and carries changes to their file. The constructor
 * reads the file once and keeps any complaint until report_read_problems logs it. A setter
 * compares, updates memory and calls write while still holding the lock, so writes from several
 * threads follow one another. write reads the file afresh, lays the keys changed in this run over
 * it and replaces it atomically.
 */
#include "config/settings_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "config/shell_config.hpp"
#include "webshell/common/atomic_file.hpp"
#include "webshell/common/fd.hpp"
#include "webshell/log.hpp"

namespace dorvan {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSettingsFileName = "settings.ini";
constexpr std::string_view kBrokenSuffix = ".broken";

std::string system_error(int error) {
    return std::strerror(error);
}

// The settings file as found: missing, read, or there but not readable as a key file (why).
struct FileRead {
    // Exactly one of the two is set, so callers test unreadable before they dereference file.
    std::optional<KeyFile> file;  // set when read, or missing (empty)
    std::optional<std::string> unreadable;
};

FileRead read_file(const fs::path& path) {
    // Not blocking: a FIFO put there must not hold the start.
    webshell::OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
        // ENOTDIR means that something above the file in its path is not a folder, so no settings
        // file can be there; it counts as missing.
        if (errno == ENOENT || errno == ENOTDIR) return {KeyFile{}, std::nullopt};
        return {std::nullopt, system_error(errno)};
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return {std::nullopt, system_error(errno)};
    // A folder can be opened read-only as well, and is turned away here. The check uses the open
    // descriptor rather than the path, so it is about the very file that is read next.
    if (!S_ISREG(status.st_mode)) return {std::nullopt, "not a regular file"};
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {std::nullopt, system_error(errno)};
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked after each chunk, so text passes the limit by at most one buffer. A file of
        // exactly 1048576 bytes is still accepted.
        if (text.size() > kSettingsFileLimit) {
            return {std::nullopt, "larger than " + std::to_string(kSettingsFileLimit) + " bytes"};
        }
    }
    auto file = parse_key_file(text);
    if (!file) return {std::nullopt, "not a key file"};
    return {std::move(file), std::nullopt};
}

fs::path broken_path(const fs::path& path) {
    fs::path broken = path;
    // += extends the file name, where /= would add a path component: "settings.ini" becomes
    // "settings.ini.broken".
    broken += kBrokenSuffix;
    return broken;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

SettingsStore::SettingsStore(std::optional<fs::path> path) : path_(std::move(path)) {
    if (!path_) return;
    const FileRead read = read_file(*path_);
    // An unreadable file is only noted here and stays in place; write moves it aside.
    if (read.unreadable) {
        read_problem_ = "the settings file " + path_->string() + " cannot be read (" +
                        *read.unreadable + "): the defaults hold, and it is kept as " +
                        broken_path(*path_).filename().string() + " when a setting changes";
        return;
    }
    const SettingsRead found = settings_from(*read.file);
    settings_ = found.settings;
    if (!found.invalid_keys.empty()) {
        read_problem_ =
            "the settings file " + path_->string() +
            " holds values not understood, whose defaults hold: " + joined(found.invalid_keys);
    }
}

void SettingsStore::report_read_problems() {
    std::optional<std::string> problem;
    {
        std::lock_guard lock(mutex_);
        // The exchange empties the field, so a second call has no problem to report. Logging
        // happens after the lock is released.
        problem = std::exchange(read_problem_, std::nullopt);
    }
    if (!path_) {
        webshell::log::debug(
            "no folder for the settings (HOME is not set): they last for this run");
    }
    if (problem) webshell::log::warning(*problem);
}

Settings SettingsStore::current() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

webshell::MaybeError SettingsStore::set_start_at_login(bool on) {
    std::lock_guard lock(mutex_);
    if (settings_.start_at_login == on) return std::nullopt;
    // Memory changes before the file does, so the value holds even when the write fails.
    settings_.start_at_login = on;
    return write(SettingKey::StartAtLogin);
}

webshell::MaybeError SettingsStore::set_color_scheme(ColorScheme scheme) {
    std::lock_guard lock(mutex_);
    if (settings_.color_scheme == scheme) return std::nullopt;
    settings_.color_scheme = scheme;
    return write(SettingKey::ColorScheme);
}

webshell::MaybeError SettingsStore::set_zoom_level(double level) {
    // NaN must not get past this point: it is unequal even to itself, so the comparison below
    // would see a change on every call.
    if (!is_keepable_zoom_level(level)) return "no zoom level: " + std::to_string(level);
    std::lock_guard lock(mutex_);
    if (settings_.zoom_level == level) return std::nullopt;
    settings_.zoom_level = level;
    return write(SettingKey::ZoomLevel);
}

webshell::MaybeError SettingsStore::write(SettingKey changed) {
    // The caller holds mutex_. The key is recorded before anything can fail, so a later write
    // still carries it.
    changed_.insert(changed);
    if (!path_) return std::nullopt;
    FileRead read = read_file(*path_);
    if (read.unreadable) {
        const fs::path broken = broken_path(*path_);
        // ENOENT means the file vanished after it was read, which leaves nothing to keep. Any
        // other failure returns before the write below could replace the unreadable file.
        if (::rename(path_->c_str(), broken.c_str()) != 0 && errno != ENOENT) {
            return "the settings file " + path_->string() +
                   " cannot be read, nor kept aside: " + system_error(errno);
        }
        webshell::log::debug("kept the unreadable settings file as " + broken.string());
        read.file = KeyFile{};
    }
    // If writing start-at-login failed earlier and color-scheme changes now, both are set here.
    // Keys this run did not change keep what the file says.
    for (SettingKey key : changed_) put_setting(*read.file, key, settings_);
    return webshell::write_atomically(*path_, key_file_text(*read.file));
}

std::optional<fs::path> settings_file_path(const EnvironmentLookup& environment) {
    const fs::path folder = config_home(environment, environment("HOME").value_or(""));
    // A relative folder is refused because the file's place would then depend on the working
    // directory.
    if (!folder.is_absolute()) return std::nullopt;
    return folder / kBundleIdentifier / kSettingsFileName;
}

}  // namespace dorvan
