// Downloads the web view starts itself land where the page's own exports do.
#pragma once

#include "webshell/shell.hpp"

namespace dorvan {

webshell::DownloadHooks web_download_hooks();

}  // namespace dorvan
