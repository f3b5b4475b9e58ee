// Paths in the build tree of the programs the tests start. Each is defined in a small unit that
// the build generates for the target using it (cmake/build_paths.cmake), not passed as a -D
// definition, so that no large unit's command line names the build folder.
#pragma once

namespace dorvan::build_paths {

const char* dorvan_binary();         // the program under test
const char* test_service_program();  // the https test service, as scripts/demo runs it
const char* xdg_open_recorder();
const char* file_manager();
const char* notification_server();
const char* launcher_listener();
const char* settings_portal();
const char* tray_host();
const char* probe_window();     // the rig's own test window
const char* clipboard_owner();  // owns the clipboard with a known image or text

}  // namespace dorvan::build_paths
