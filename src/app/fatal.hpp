// Start-up failures: each prints one line on standard error and ends the process with
// webshell::kFatalStatus (101).
#pragma once

#include <string>
#include <string_view>

namespace dorvan {

std::string thread_failure_message(std::string_view system_error);
std::string context_failure_message(std::string_view reason);
std::string create_failure_message(std::string_view error);

[[noreturn]] void fail_startup(const std::string& message);

}  // namespace dorvan
