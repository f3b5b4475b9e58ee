// The user's settings as the running program has them: read from their file at start, and the
// file written again, atomically, whenever a value changes.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "config/environment.hpp"
#include "config/settings.hpp"
#include "webshell/result.hpp"

namespace dorvan {

// Files larger than this are no settings file of this program, and are not read whole.
inline constexpr std::size_t kSettingsFileLimit = 1024 * 1024;

// Every operation may be called from any thread.
class SettingsStore {
  public:
    // Reads the file at `path`. A missing file gives the defaults. One that cannot be read, or is
    // no key file, gives them too; it is moved aside to "<path>.broken" just before a new file is
    // written, never lost. A value that is not understood gives that key's default. Without a
    // path the settings last for this run.
    explicit SettingsStore(std::optional<std::filesystem::path> path);

    // Warns once of what reading found wrong: a file that could not be read, or the keys whose
    // values were not understood. Left to the program's first instance, once its log is set up:
    // a second launch reads the file too, but only hands over to the first.
    void report_read_problems();

    Settings current() const;

    // Each sets one value and, when it changed, writes the file: read again, so that what
    // others wrote into it meanwhile stays, with every value this run changed set. A value
    // holds for this run even when the file cannot be written, which the error tells.
    webshell::MaybeError set_start_at_login(bool on);
    webshell::MaybeError set_color_scheme(ColorScheme scheme);
    // Levels that cannot be kept (is_keepable_zoom_level) are refused.
    webshell::MaybeError set_zoom_level(double level);

  private:
    webshell::MaybeError write(SettingKey changed);

    const std::optional<std::filesystem::path> path_;
    mutable std::mutex mutex_;
    std::optional<std::string> read_problem_;  // until reported
    Settings settings_;
    std::set<SettingKey> changed_;  // the keys this run set, which each write carries
};

// $XDG_CONFIG_HOME/com.dorvan.desktop/settings.ini, $XDG_CONFIG_HOME as config_home() has it;
// nothing when that is no absolute folder (no HOME).
std::optional<std::filesystem::path> settings_file_path(const EnvironmentLookup& environment);

}  // namespace dorvan
