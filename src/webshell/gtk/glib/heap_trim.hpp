// Hands the heap that start-up left free back to the system, once per process.
#pragma once

namespace webshell::gtk {

// Main thread. The first call schedules one trim a second later; later calls do nothing.
void trim_heap_after_startup();

}  // namespace webshell::gtk
