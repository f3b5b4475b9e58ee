#include "shell/setup_step.hpp"

#include "shell/test_echo.hpp"
#include "tray/tray_setup.hpp"

namespace dorvan {

webshell::MaybeError setup_step(const webshell::ShellHandle& shell) {
    auto tray = create_tray(shell);
    if (!tray) return tray.error();
    // The names are fixed and valid, so registering cannot fail; listeners stay until exit.
    // The open-URL and save-file listeners come first once they exist.
    shell->event_bus().listen("dorvan-stats", counter_listener(std::move(tray.value())));
#ifdef DORVAN_TEST_HOOKS
    listen_for_test_echo(shell);
#endif
    return std::nullopt;
}

}  // namespace dorvan
