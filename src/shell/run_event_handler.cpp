#include "shell/run_event_handler.hpp"

#include "shell/goster.hpp"

namespace dorvan {

void on_run_event(const webshell::ShellHandle& shell, webshell::RunEvent& event) {
    if (event.kind == webshell::RunEventKind::Reopen) goster(shell);
}

}  // namespace dorvan
