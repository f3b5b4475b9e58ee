// The desktop's own handlers, as the features reach them through the shell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "webshell/result.hpp"

namespace webshell {

// What open_with_default_handler answers for an address it dropped. The shell has told the log
// already, once when drops begin and with a count when they end, so a caller should not warn
// again: a page that floods the desktop with addresses must not flood the log either.
inline constexpr std::string_view kOpenDropped = "dropped: opened too often";
inline bool open_was_dropped(const MaybeError& error) {
    return error && *error == kOpenDropped;
}

// Every operation returns at once and never waits for what it starts. Any thread.
class Desktop {
  public:
    virtual ~Desktop() = default;
    // Opens the address with the user's default handler for its scheme. Opens are paced (a
    // burst of 10, then 5 a second) and an address opened less than a second ago is not opened
    // again: a dropped one answers kOpenDropped, and the shell tells the log about drops itself.
    virtual MaybeError open_with_default_handler(const std::string& address) = 0;
    // Shows the file in the file manager, selected where the file manager can. Files saved in
    // quick succession are shown together: at most one file-manager window every two seconds.
    virtual void reveal_file(const std::string& path) = 0;
    // The count on the application's launcher icon (docks, task managers); 0 or less shows
    // none.
    virtual void set_launcher_count(std::int64_t count) = 0;
};

}  // namespace webshell
