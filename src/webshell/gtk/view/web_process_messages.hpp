// What the program tells the extension in its web processes (web_process_extension.cpp).
#pragma once

namespace webshell::gtk {

// Hand the heap the page no longer uses back to the system.
inline constexpr const char* kReleaseMemoryMessage = "dorvan-release-memory";

}  // namespace webshell::gtk
