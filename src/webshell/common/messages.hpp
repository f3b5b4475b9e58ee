// The shell's own name and its fatal exit, shared by every backend.
#pragma once

#include <string>
#include <string_view>

namespace webshell {

inline constexpr std::string_view kShellName = "webshell";
// The exit status of every start-up failure, whichever layer meets it.
inline constexpr int kFatalStatus = 101;

std::string setup_failure_message(std::string_view error);

// Writes the message and a line break to standard error and ends the process at once with 101.
[[noreturn]] void exit_fatally(const std::string& message);

}  // namespace webshell
