/*
 * Carries the zoom both ways between window and settings: the hook stores a new level, and
 * open_at_kept_zoom copies the stored one into the window's configuration.
 */
#include "main_window/kept_zoom.hpp"

#include "webshell/log.hpp"

namespace dorvan {

webshell::ZoomHook zoom_keeper(std::shared_ptr<SettingsStore> settings) {
    // The hook shares ownership, so the store outlives it.
    return [settings = std::move(settings)](webshell::Window&, double zoom_level) {
        webshell::log::warn_if_failed("the zoom level is not kept for the next start",
                                      settings->set_zoom_level(zoom_level));
    };
}

void open_at_kept_zoom(webshell::WindowSettings& window, const Settings& settings) {
    window.zoom_level = settings.zoom_level;
}

}  // namespace dorvan
