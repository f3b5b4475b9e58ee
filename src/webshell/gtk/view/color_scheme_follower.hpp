// The look of the program's windows and pages: the user's choice (ShellConfig::color_scheme,
// Shell::set_color_scheme) joined with the desktop's. With System it is dark exactly when the
// desktop portal says dark, light when it says light, and as the desktop's GTK settings have it
// where the portal has no preference or there is none (light on a desktop that says nothing).
// Main thread.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <optional>

#include "webshell/appearance.hpp"
#include "webshell/gtk/desktop/color_scheme_portal.hpp"
#include "webshell/gtk/view/theme_variant.hpp"

namespace webshell::gtk {

class ColorSchemeFollower {
  public:
    // How long the start waits for the portal's answer, so that the first page paints in the
    // desktop's look. A running portal answers within milliseconds; one the bus must start first
    // may take longer, and its answer then comes to the page as a change.
    static constexpr std::chrono::milliseconds kPortalStartWait{500};

    // Before the first window: follows the portal on this connection (none: no portal) and shows
    // the chosen look.
    void start(GDBusConnection* bus, ColorScheme chosen);
    // Every window and page takes the look at once.
    void choose(ColorScheme chosen);

  private:
    void show();

    ColorSchemePortal portal_;
    ThemeVariant variant_;
    ColorScheme chosen_ = ColorScheme::System;
    // What the portal last said; nothing until it said something understood.
    std::optional<DesktopScheme> desktop_;
    std::optional<Variant> shown_;
};

}  // namespace webshell::gtk
