// What the program hands the window shell at start-up: configuration, access rules, the
// embedded page store and the default window icon. Read-only once built.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "webshell/image.hpp"
#include "webshell/page_access.hpp"
#include "webshell/shell_config.hpp"

namespace webshell {

struct EmbeddedAsset {
    std::string mime_type;
    std::string bytes;
};

struct AppContext {
    ShellConfig config;
    std::vector<PageAccessRule> access_rules;
    std::map<std::string, EmbeddedAsset> assets;  // key: path beginning with "/"
    Image default_window_icon;
};

}  // namespace webshell
