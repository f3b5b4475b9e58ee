#include "shell/setup_step.hpp"

namespace dorvan {

webshell::MaybeError setup_step(const webshell::ShellHandle& /*shell*/) {
    // The tray and the page-event listeners are registered here once they exist.
    return std::nullopt;
}

}  // namespace dorvan
