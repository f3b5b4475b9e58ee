#include "webshell/common/messages.hpp"

#include <unistd.h>

#include <cstdio>

namespace webshell {

std::string setup_failure_message(std::string_view error) {
    return "Failed to setup app: error encountered during setup hook: " + std::string(error);
}

void exit_fatally(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    // Ends at once: half-built toolkit state must not run its exit handlers.
    _exit(kFatalStatus);
}

}  // namespace webshell
