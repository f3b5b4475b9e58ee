// What a window does when the process behind its web view ends (a crash, the system reclaiming
// memory): it reloads the page it showed, and if that reload ends the same way soon after, it
// shows the shell's waiting page instead of reloading a page that keeps taking its process down.
#pragma once

#include <chrono>

#include "webshell/window.hpp"

namespace dorvan {

using webshell::WebProcessRecovery;

// A second end within this long of a reload counts as the reload's own failure.
inline constexpr std::chrono::seconds kReloadFailureWindow{10};

// Main thread only; one per web view.
class WebProcessEnds {
  public:
    using Clock = std::chrono::steady_clock;

    // Decides for an end seen at `now` and remembers the decision.
    WebProcessRecovery next(Clock::time_point now) {
        if (reloaded_ && now - last_reload_ < kReloadFailureWindow) {
            // The waiting page comes back to the start address on its own; an end after that
            // is a new failure, answered with a reload again.
            reloaded_ = false;
            return WebProcessRecovery::ShowWaitingPage;
        }
        reloaded_ = true;
        last_reload_ = now;
        return WebProcessRecovery::ReloadPage;
    }

  private:
    // Two fields rather than an optional, which g++ 12 wrongly sees read uninitialised.
    bool reloaded_ = false;
    Clock::time_point last_reload_{};
};

// The main window's decision through WebProcessEnds; the first end of a window reloads its page.
webshell::WebProcessEndPolicy web_process_end_policy();

}  // namespace dorvan
