// One pending wake-up on the main loop at a steady-clock time. Setting it again replaces it, and
// it goes with its owner, so its callback never reaches a dead object.
#pragma once

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace webshell::gtk {

class MainLoopTimer {
  public:
    // Main thread. fn is called once, on the main loop, not before `when` in whole milliseconds
    // (rounded up); a caller whose time has not quite come sets it again.
    void wake_at(std::chrono::steady_clock::time_point when, GSourceFunc fn, gpointer data) {
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(when - std::chrono::steady_clock::now());
        source_.reset(
            g_timeout_source_new(static_cast<guint>(std::max<long long>(wait.count(), 0))));
        g_source_set_callback(source_.get(), fn, data, nullptr);
        g_source_attach(source_.get(), nullptr);
    }
    void cancel() { source_.reset(); }

  private:
    struct RemoveSource {
        void operator()(GSource* source) const {
            g_source_destroy(source);
            g_source_unref(source);
        }
    };
    std::unique_ptr<GSource, RemoveSource> source_;
};

}  // namespace webshell::gtk
