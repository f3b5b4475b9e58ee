/*
 * Hands a Reopen event to goster and leaves the event object unchanged.
 */
#include "app/run_event_handler.hpp"

#include "main_window/goster.hpp"

namespace dorvan {

void on_run_event(const webshell::ShellHandle& shell, webshell::RunEvent& event) {
    if (event.kind == webshell::RunEventKind::Reopen) goster(shell);
}

}  // namespace dorvan
