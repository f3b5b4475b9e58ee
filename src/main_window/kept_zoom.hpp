// The zoom the user sets in the main window is the zoom it opens at next time.
#pragma once

#include <memory>

#include "config/settings_store.hpp"
#include "webshell/shell_config.hpp"
#include "webshell/window.hpp"

namespace dorvan {

// Keeps every zoom the user sets in the settings; one that cannot be written is warned about.
webshell::ZoomHook zoom_keeper(std::shared_ptr<SettingsStore> settings);

// The window opens at the kept zoom.
void open_at_kept_zoom(webshell::WindowSettings& window, const Settings& settings);

}  // namespace dorvan
