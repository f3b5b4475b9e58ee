// When saved files are shown in the file manager: at most one reveal every interval, so that a
// burst of saves opens one file-manager window instead of one per file. The first file after a
// quiet period is revealed at once; files saved within the interval after a reveal wait and go
// together when it has passed, which starts the next interval. Plain data and times, no clock
// and no timer of its own: the caller says when things happen and keeps the one timer it asks for.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace webshell {

inline constexpr std::chrono::milliseconds kRevealInterval{2000};

class RevealBatch {
  public:
    using Clock = std::chrono::steady_clock;

    struct Step {
        // To reveal now, together: in the order they were saved, each once. Often empty.
        std::vector<std::string> reveal;
        // When timer_fired is due; nothing when no file is waiting, and so no timer is needed.
        std::optional<Clock::time_point> wake_at;
    };

    explicit RevealBatch(Clock::duration interval = kRevealInterval) : interval_(interval) {}

    Step file_saved(std::string path, Clock::time_point now);
    Step timer_fired(Clock::time_point now);

  private:
    Step advance(Clock::time_point now);

    Clock::duration interval_;
    std::optional<Clock::time_point> next_reveal_;  // the earliest the next reveal may happen
    std::vector<std::string> waiting_;
};

}  // namespace webshell
