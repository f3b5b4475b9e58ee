// What the launcher entry shows while files are being saved: nothing for saves that end within
// the delay, so that quick saves do not flash a bar; once a running save has run that long, the
// share of the bytes of all running saves written so far, until the last running save ends (a
// save that begins meanwhile joins the bar at once, so that it does not flicker).
// Plain data and times, no clock and no timer of its own: the caller says when things happen and
// keeps the one timer it asks for.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

namespace webshell {

inline constexpr std::chrono::milliseconds kSaveProgressDelay{1000};

class SaveProgress {
  public:
    using Clock = std::chrono::steady_clock;
    using SaveId = std::uint64_t;

    explicit SaveProgress(Clock::duration delay = kSaveProgressDelay) : delay_(delay) {}

    void started(SaveId id, Clock::time_point now);
    // `expected` 0: the size is not known, and the save counts as not begun.
    void advanced(SaveId id, std::uint64_t written, std::uint64_t expected);
    void ended(SaveId id);

    // The fraction (0 to 1) to show now; nothing while nothing is to be shown. Once it shows
    // something, it goes on doing so until no save runs.
    std::optional<double> shown(Clock::time_point now);
    // When shown() begins to show something by the passing of time alone; nothing when it shows
    // already, or no save runs.
    std::optional<Clock::time_point> due(Clock::time_point now) const;

  private:
    struct Save {
        Clock::time_point since;
        std::uint64_t written = 0;
        std::uint64_t expected = 0;
    };
    std::optional<Clock::time_point> oldest_start() const;

    Clock::duration delay_;
    std::map<SaveId, Save> saves_;
    bool showing_ = false;
};

}  // namespace webshell
