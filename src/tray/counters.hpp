// The counts the service page reports in "dorvan-stats", shown in two labels of the tray menu.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "webshell/event_bus.hpp"
#include "webshell/shell.hpp"
#include "webshell/tray.hpp"

namespace dorvan {

struct StatsCounts {
    std::int64_t bell = 0;
    std::int64_t todo = 0;
};

// The counts of "bell" and "todo". A member counts only as a JSON integer (no fraction, no
// exponent) in the signed 64-bit range; anything else, a number beyond any range (1e400)
// included, and a payload that is not an object, counts 0. Nothing when the payload is not JSON
// at all.
std::optional<StatsCounts> read_stats(std::string_view payload);

// The item labels for a count; 0 or less gives the plain label.
std::string bildirim_label(std::int64_t count);
std::string todo_label(std::int64_t count);

// The items that show the counts, "bildirim" first.
struct CounterItems {
    webshell::MenuItemHandle bildirim;
    webshell::MenuItemHandle todo;
};

// The counter listener: both counts are read, then both labels set (the tray passes on only a
// label that changes), then the bell count is put on the launcher icon (none at 0). A payload that
// is not JSON changes nothing; a failed label change is dropped.
void apply_stats(std::string_view payload, const CounterItems& items, webshell::Shell& shell);

// The listener of "dorvan-stats": apply_stats with the items and the shell, held for the life of
// the listener.
webshell::EventHandler counter_listener(CounterItems items, webshell::ShellHandle shell);

}  // namespace dorvan
