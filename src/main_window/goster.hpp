// Brings the main window to the user and optionally moves the page to one of its sections; from
// the web view's error page (a page that failed to load), to the service's start address at that
// section.
#pragma once

#include <optional>
#include <string_view>

#include "webshell/shell.hpp"

namespace dorvan {

// route: a fixed text of the program such as "#/calendar"; never page or user input, since it
// goes into script text as it is.
void goster(const webshell::ShellHandle& shell,
            std::optional<std::string_view> route = std::nullopt);

}  // namespace dorvan
