// The native end of the bridge's outside links: which addresses the system's handler may be
// given, and the "dorvan-open-url" listener that gives them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "webshell/event_bus.hpp"
#include "webshell/shell.hpp"

namespace dorvan {

// Whether the system's handler may be given this address: it begins, byte for byte, with
// "https://", "http://", "mailto:" or "tel:".
bool openable_outside(std::string_view address);

// The address of a "dorvan-open-url" payload when it may be opened: a JSON object whose "url"
// is a string that openable_outside admits.
std::optional<std::string> openable_address(std::string_view payload);

void on_open_url(const webshell::ShellHandle& shell, const webshell::PageEvent& event);

}  // namespace dorvan
