// Notices when the engine's network process ends. WebKit starts a new one on its own, but says
// nothing: its downloads in progress never end, and a page already shown never reaches the
// network again, so the shell has to act.
#pragma once

#include <glib.h>

#include <functional>

#include "webshell/gtk/glib/main_loop_timer.hpp"

namespace webshell::gtk {

class NetworkProcessWatch {
  public:
    // Main thread. `lost` runs on the main loop once for each network process that ends, a
    // moment after its end.
    explicit NetworkProcessWatch(std::function<void()> lost);
    ~NetworkProcessWatch();
    NetworkProcessWatch(const NetworkProcessWatch&) = delete;
    NetworkProcessWatch& operator=(const NetworkProcessWatch&) = delete;

  private:
    static gboolean on_look(gpointer self);
    static gboolean on_ended(gint fd, GIOCondition, gpointer self);
    static gboolean on_settled(gpointer self);
    void look_soon();
    void stop_watching();

    std::function<void()> lost_;
    // A process descriptor of the one being watched: readable once it has ended, and never
    // confused with a later process that gets the same id.
    int pidfd_ = -1;
    guint source_ = 0;
    MainLoopTimer look_;
};

}  // namespace webshell::gtk
