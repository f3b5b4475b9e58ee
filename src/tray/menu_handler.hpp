// What a click on an item of the tray menu does.
#pragma once

#include <string>

#include "webshell/shell.hpp"

namespace dorvan {

inline constexpr std::string_view kChatScript = "window.dorvanChatAc && window.dorvanChatAc()";
inline constexpr std::string_view kReloadScript = "window.location.reload()";

// The application's menu handler. Acts on the tray items' ids, compared byte for byte; every
// other id (items of other menus) does nothing. Reports nothing.
void on_tray_menu(const webshell::ShellHandle& shell, const std::string& id);

}  // namespace dorvan
