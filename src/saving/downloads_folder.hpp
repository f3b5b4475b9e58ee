// The folder that receives the files users save from pages.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/environment.hpp"

namespace dorvan {

// The XDG download folder when the user's user-dirs.dirs names one, else $HOME/Downloads.
// Never HOME itself: a named folder that is HOME, by its normalised text or (both existing) by
// device and inode, gives way to $HOME/Downloads. Nothing when HOME is unset or not valid
// UTF-8 (the path is later sent to pages as text), or when $HOME/Downloads is HOME too.
// The folder is not created here.
std::optional<std::filesystem::path> downloads_folder(const EnvironmentLookup& environment);

// The download folder that the text of a user-dirs.dirs file names for this HOME: the last
// XDG_DOWNLOAD_DIR line in a form the xdg-user-dirs tools write ("$HOME/..." or an absolute
// path), in UTF-8, without a trailing slash. Nothing when no line names one.
std::optional<std::string> download_dir_in_user_dirs(std::string_view text,
                                                     const std::string& home);

// The same, from the process environment; says why when there is none.
std::optional<std::filesystem::path> downloads_folder();

}  // namespace dorvan
