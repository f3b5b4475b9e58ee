// Downloads started by the web views: into a temporary file of the download folder, then
// handed to the program's hook for their final name.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "webshell/shell.hpp"

namespace webshell::gtk {

// `hooks` and `shell` must outlive the context. Files in progress are hidden temporary files of
// the folder whose names begin with temp_prefix.
void watch_downloads(WebKitWebContext* context, const DownloadHooks* hooks, std::string temp_prefix,
                     std::function<ShellHandle()> shell);

}  // namespace webshell::gtk
