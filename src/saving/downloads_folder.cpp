#include "saving/downloads_folder.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>

#include "saving/utf8.hpp"
#include "webshell/log.hpp"

namespace dorvan {
namespace {

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// One line of user-dirs.dirs in the form the xdg-user-dirs tools write:
// XDG_DOWNLOAD_DIR="$HOME/sub/folder" or XDG_DOWNLOAD_DIR="/absolute/folder", with backslash
// escapes inside the quotes. Other forms are ignored rather than guessed at.
std::optional<std::string> download_dir_of_line(std::string_view line, const std::string& home) {
    auto skip_blanks = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    auto take = [&line](std::string_view word) {
        if (!line.starts_with(word)) return false;
        line.remove_prefix(word.size());
        return true;
    };
    skip_blanks();
    if (!take("XDG_DOWNLOAD_DIR")) return std::nullopt;
    skip_blanks();
    if (!take("=")) return std::nullopt;
    skip_blanks();
    if (!take("\"")) return std::nullopt;

    std::string path;
    if (take("$HOME")) {
        if (!line.starts_with('/') && !line.starts_with('"')) return std::nullopt;
        path = without_trailing_slashes(home);
        if (path == "/") path.clear();  // "$HOME/x" with HOME "/" is "/x", not "//x"
    } else if (!line.starts_with('/')) {
        return std::nullopt;
    }
    bool closed = false;
    while (!line.empty()) {
        char c = line.front();
        line.remove_prefix(1);
        if (c == '"') {
            closed = true;
            break;
        }
        if (c == '\\' && !line.empty()) {
            c = line.front();
            line.remove_prefix(1);
        }
        path += c;
    }
    // The system would end the path at a NUL, a folder other than the one checked here.
    if (!closed || path.find('\0') != std::string::npos) return std::nullopt;
    path = without_trailing_slashes(std::move(path));
    if (path.empty()) path.push_back('/');
    if (!is_valid_utf8(path)) return std::nullopt;
    return path;
}

std::string lexically_normal(const std::string& path) {
    return without_trailing_slashes(std::filesystem::path(path).lexically_normal().string());
}

// Pages choose the names of what they save, so the Downloads folder must never be HOME, where a
// new ".bash_aliases" or ".profile" would run: by its text ("$HOME/.", "$HOME/sub/..") or, when
// both exist, by identity (a symbolic link to HOME).
bool is_home(const std::string& folder, const std::string& home) {
    if (lexically_normal(folder) == lexically_normal(home)) return true;
    struct stat folder_status {};
    struct stat home_status {};
    return ::stat(folder.c_str(), &folder_status) == 0 && ::stat(home.c_str(), &home_status) == 0 &&
           folder_status.st_dev == home_status.st_dev && folder_status.st_ino == home_status.st_ino;
}

std::optional<std::string> configured_download_dir(const EnvironmentLookup& environment,
                                                   const std::string& home) {
    std::ifstream file(config_home(environment, home) / "user-dirs.dirs");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return download_dir_in_user_dirs(text, home);
}

webshell::Result<std::filesystem::path> find_downloads_folder(
    const EnvironmentLookup& environment) {
    const std::optional<std::string> home = environment("HOME");
    if (!home || !is_valid_utf8(*home)) return webshell::Error{"HOME is unset or not UTF-8"};
    // An empty HOME gives the relative folder "Downloads"; "$HOME/..." in user-dirs.dirs would
    // then mean a folder at the root, so the file is not consulted.
    if (home->empty()) return std::filesystem::path("Downloads");
    // The tools set a folder to HOME to mean "none": keep the default then.
    if (auto configured = configured_download_dir(environment, *home);
        configured && !is_home(*configured, *home))
        return std::filesystem::path(*configured);
    const std::string fallback = (std::filesystem::path(*home) / "Downloads").string();
    if (is_home(fallback, *home)) return webshell::Error{fallback + " is the home folder itself"};
    return std::filesystem::path(fallback);
}

}  // namespace

std::optional<std::string> download_dir_in_user_dirs(std::string_view text,
                                                     const std::string& home) {
    std::optional<std::string> found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The file is sourced by shells, so a later line wins.
        if (auto dir = download_dir_of_line(line, home)) found = std::move(dir);
    }
    return found;
}

std::optional<std::filesystem::path> downloads_folder(const EnvironmentLookup& environment) {
    auto found = find_downloads_folder(environment);
    if (!found) return std::nullopt;
    return std::move(found.value());
}

std::optional<std::filesystem::path> downloads_folder() {
    auto found = find_downloads_folder(process_environment);
    if (!found) {
        webshell::log::warning("there is no Downloads folder to save into: " + found.error());
        return std::nullopt;
    }
    return std::move(found.value());
}

}  // namespace dorvan
