// Window, menu and web view operations belong to the main thread; calls from elsewhere are
// marshalled here, in one place.
#pragma once

#include <functional>

namespace webshell::gtk {

void record_main_thread();
bool on_main_thread();
// Stops marshalling once the main loop has ended, so late callers do not wait forever.
void mark_main_loop_ended();

// Runs fn on the main thread and returns when it has run. Returns false when it could not run
// because the main loop has ended.
bool run_on_main(const std::function<void()>& fn);

}  // namespace webshell::gtk
