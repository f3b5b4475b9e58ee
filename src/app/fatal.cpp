/*
 * Words the start-up error messages and passes the final text to webshell::exit_fatally. The
 * message functions only build strings, so a caller picks one and gives its result to
 * fail_startup.
 */
#include "app/fatal.hpp"

#include <unistd.h>

#include <cstdio>

#include "webshell/common/messages.hpp"

namespace dorvan {

std::string thread_failure_message(std::string_view system_error) {
    return "unable to create thread with 8MiB stack: " + std::string(system_error);
}

std::string context_failure_message(std::string_view reason) {
    std::string message = std::string(webshell::kShellName) +
                          ": the generated application context failed during its creation";
    // An empty reason leaves the message without a dangling colon.
    if (!reason.empty()) message += ": " + std::string(reason);
    return message;
}

std::string create_failure_message(std::string_view error) {
    return std::string(webshell::kShellName) + " baslatilamadi: " + std::string(error);
}

void fail_startup(const std::string& message) {
    webshell::exit_fatally(message);
}

}  // namespace dorvan
