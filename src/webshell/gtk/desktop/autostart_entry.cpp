/*
 * Builds the text of the autostart entry and makes the file on disk match it, or removes the file
 * when no entry is wanted. keep_autostart_entry ties the steps together: path, fresh text,
 * comparison with what is there, write. Values pass through string_value, and the program's path
 * through exec_argument before that, because a reader undoes the general escapes first and the
 * quoting of Exec second.
 */
#include "webshell/gtk/desktop/autostart_entry.hpp"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "webshell/common/atomic_file.hpp"

namespace webshell::gtk {
namespace {

namespace fs = std::filesystem;

// A desktop entry's string value: backslash escapes for what would end or bend the line.
std::string string_value(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    // Readers skip blanks after the equals sign, so a leading one would be lost; escaping the
    // first is enough, as the others then follow a character.
    if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
    return out;
}

// One argument of Exec, quoted so that no character of a path is a field code or reserved.
std::string exec_argument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // A percent sign begins a field code, so 50% becomes 50%%.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

std::optional<std::string> read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string autostart_entry_text(const AutostartEntry& entry) {
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + string_value(entry.name) + "\n";
    // Quoting comes first, then escaping: /opt/a$b turns into "/opt/a\$b" and then "/opt/a\\$b".
    // The option stays outside the quotes to be an argument of its own.
    text += "Exec=" + string_value(exec_argument(entry.program.string()) + " --hidden") + "\n";
    text += "Icon=" + string_value(entry.application_id) + "\n";
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

fs::path autostart_entry_path(const std::string& application_id) {
    return fs::path(g_get_user_config_dir()) / "autostart" / (application_id + ".desktop");
}

MaybeError keep_autostart_entry(const AutostartEntry& entry, bool wanted) {
    const fs::path path = autostart_entry_path(entry.application_id);
    if (!wanted) {
        // A file that is already gone is the wanted result, not a failure.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            return "cannot remove " + path.string() + ": " + std::strerror(errno);
        }
        return std::nullopt;
    }
    const std::string text = autostart_entry_text(entry);
    // A file that is missing or cannot be opened gives nothing, which never equals the text, so
    // the write goes ahead.
    if (read_whole(path) == text) return std::nullopt;
    return write_atomically(path, text);
}

std::optional<fs::path> running_program() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error || self.empty()) return std::nullopt;
    // A program replaced by an update while it runs: the new file has the old name.
    std::string name = self.string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (name.ends_with(kDeleted)) name.erase(name.size() - kDeleted.size());
    return fs::path(name);
}

}  // namespace webshell::gtk
