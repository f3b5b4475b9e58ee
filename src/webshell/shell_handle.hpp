// The application-wide handle that hooks, listeners and actions are given (shell.hpp).
#pragma once

#include <memory>

namespace webshell {

class Shell;
using ShellHandle = std::shared_ptr<Shell>;

}  // namespace webshell
