#include "bridge/downloads_folder.hpp"

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace dorvan {
namespace {

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = text[i];
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (text.size() - i < std::size_t(length)) return false;
        const unsigned char second = text[i + 1];
        if (second < low || second > high) return false;
        for (int k = 2; k < length; ++k) {
            const unsigned char next = text[i + k];
            if (next < 0x80 || next > 0xBF) return false;
        }
        i += std::size_t(length);
    }
    return true;
}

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
    if (!closed) return std::nullopt;
    path = without_trailing_slashes(std::move(path));
    if (path.empty()) path.push_back('/');
    // The tools set a folder to HOME to mean "none": keep the default then.
    if (path == without_trailing_slashes(home) || !is_valid_utf8(path)) return std::nullopt;
    return path;
}

std::optional<std::string> configured_download_dir(const EnvironmentLookup& environment,
                                                   const std::string& home) {
    std::filesystem::path config = std::filesystem::path(home) / ".config";
    // A relative XDG_CONFIG_HOME is invalid by the XDG rules and ignored.
    if (auto value = environment("XDG_CONFIG_HOME"); value && value->starts_with('/'))
        config = *value;
    std::ifstream file(config / "user-dirs.dirs");
    std::optional<std::string> found;
    for (std::string line; std::getline(file, line);) {
        // The file is sourced by shells, so a later line wins.
        if (auto dir = download_dir_of_line(line, home)) found = std::move(dir);
    }
    return found;
}

}  // namespace

std::optional<std::filesystem::path> downloads_folder(const EnvironmentLookup& environment) {
    const std::optional<std::string> home = environment("HOME");
    if (!home || !is_valid_utf8(*home)) return std::nullopt;
    // An empty HOME gives the relative folder "Downloads"; "$HOME/..." in user-dirs.dirs would
    // then mean a folder at the root, so the file is not consulted.
    if (home->empty()) return std::filesystem::path("Downloads");
    if (auto configured = configured_download_dir(environment, *home)) return *configured;
    return std::filesystem::path(*home) / "Downloads";
}

std::optional<std::filesystem::path> downloads_folder() {
    return downloads_folder([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    });
}

}  // namespace dorvan
