#pragma once

#include "webshell/shell.hpp"

namespace dorvan {

// The one-time step the shell runs once the main window exists.
webshell::MaybeError setup_step(const webshell::ShellHandle& shell);

}  // namespace dorvan
