#pragma once

#include "webshell/application.hpp"

namespace dorvan {

// A reopen always brings the main window back; every other run event is left to the shell.
void on_run_event(const webshell::ShellHandle& shell, webshell::RunEvent& event);

}  // namespace dorvan
