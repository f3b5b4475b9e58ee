// The desktop entry in the user's autostart folder that starts the program, hidden, when the user
// logs in ($XDG_CONFIG_HOME/autostart/<application id>.desktop; GNOME, KDE and most wlroots
// sessions read it).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "webshell/result.hpp"

namespace webshell::gtk {

struct AutostartEntry {
    std::string application_id;
    std::string name;  // as the desktop's start-up settings list it
    std::filesystem::path program;
};

// The entry's text: it runs `program --hidden`.
std::string autostart_entry_text(const AutostartEntry& entry);

// The entry's place under the user's config folder.
std::filesystem::path autostart_entry_path(const std::string& application_id);

// Writes the entry (atomically, only when its text differs) or removes it. Main thread or any:
// it touches only the one file.
MaybeError keep_autostart_entry(const AutostartEntry& entry, bool wanted);

// The running program's own file, as the autostart entry names it; nothing when the system
// does not tell.
std::optional<std::filesystem::path> running_program();

}  // namespace webshell::gtk
