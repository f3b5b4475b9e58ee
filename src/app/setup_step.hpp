#pragma once

#include <memory>

#include "saving/pending_exports.hpp"
#include "webshell/shell.hpp"

namespace dorvan {

// The one-time step the shell runs once the main window exists.
// exports: shared with the download hooks, which answer the exports announced here.
webshell::MaybeError setup_step(const webshell::ShellHandle& shell,
                                const std::shared_ptr<PendingExports>& exports);

}  // namespace dorvan
