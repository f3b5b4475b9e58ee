// Downloads started by the web views: decided by the program's hook, written into a temporary
// file of the download folder, then handed to the program's hook for their final name.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "webshell/gtk/launcher_save_progress.hpp"
#include "webshell/shell.hpp"

namespace webshell::gtk {

// `hooks` and `shell` must outlive the context. Files in progress are hidden temporary files of
// the folder whose names begin with temp_prefix. own_scheme: the shell's own origin's scheme.
// Accepted downloads show their progress through `progress`, which must outlive the context too.
void watch_downloads(WebKitWebContext* context, const DownloadHooks* hooks, std::string temp_prefix,
                     std::string own_scheme, std::function<ShellHandle()> shell,
                     LauncherSaveProgress* progress);

}  // namespace webshell::gtk
