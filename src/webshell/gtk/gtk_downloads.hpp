// Downloads started by the web views: into a temporary file of the download folder, then
// handed to the program's hook for their final name.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "webshell/shell.hpp"

namespace webshell::gtk {

// `hooks` and `shell` must outlive the context.
void watch_downloads(WebKitWebContext* context, const DownloadHooks* hooks,
                     std::function<ShellHandle()> shell);

}  // namespace webshell::gtk
