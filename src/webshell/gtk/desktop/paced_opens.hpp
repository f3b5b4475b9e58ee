// Addresses for the desktop's default handler, paced by OpenLimit: a page that asks for
// hundreds at once starts a burst of handlers and then a few a second, not hundreds. Drops are
// told in the log once when they begin and with a count when they have stopped; the timer for
// that lives on the main loop, the decision behind a lock, so addresses come from any thread.
#pragma once

#include <glib.h>

#include <memory>
#include <mutex>
#include <string>

#include "webshell/common/open_limit.hpp"
#include "webshell/gtk/glib/main_loop_timer.hpp"
#include "webshell/result.hpp"

namespace webshell::gtk {

class PacedOpens : public std::enable_shared_from_this<PacedOpens> {
  public:
    explicit PacedOpens(OpenLimits limits) : limit_(limits) {}
    PacedOpens(const PacedOpens&) = delete;
    PacedOpens& operator=(const PacedOpens&) = delete;

    // Any thread; returns at once. `xdg-open ADDRESS`, or kOpenDropped.
    MaybeError open(const std::string& address);
    // Main thread, when the loop has ended: no timer runs any more.
    void stop();

  private:
    void tell(const OpenLimit::DropRun& run);
    // Main thread.
    void wake_at(OpenLimit::Clock::time_point when);
    static gboolean on_timer(gpointer self);

    std::mutex mutex_;
    OpenLimit limit_;
    MainLoopTimer timer_;   // main thread; set while a run of drops goes on
    bool stopped_ = false;  // main thread
};

}  // namespace webshell::gtk
