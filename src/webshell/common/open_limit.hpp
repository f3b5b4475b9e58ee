// How often addresses may be handed to the desktop's default handler, so that a page asking for
// hundreds at once cannot start hundreds of programs. A token bucket lets a burst through and
// then a steady pace; the same address again soon after it was opened (a double click, a page
// that asks twice) is dropped without spending anything. Drops come in runs, told twice: at the
// first drop of a run, and with a count when the run has been quiet for a while. Plain data and
// times, no clock and no timer of its own: the caller says when things happen and keeps the one
// timer it asks for.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace webshell {

struct OpenLimits {
    int burst = 10;                                  // opens at once after a quiet time
    std::chrono::milliseconds pace{200};             // one more open each (5 a second)
    std::chrono::milliseconds repeat_window{1000};   // the same address again is dropped
    std::chrono::milliseconds quiet_ends_run{1000};  // a run of drops ends after this long
};

enum class OpenVerdict { Open, TooMany, Repeated };

class OpenLimit {
  public:
    using Clock = std::chrono::steady_clock;

    // A run of drops, as the log tells it.
    struct DropRun {
        // A run that has ended: how many addresses it dropped in all.
        std::optional<std::size_t> ended;
        // When settle is due; nothing when no run is going on, and so no timer is needed.
        std::optional<Clock::time_point> settle_at;
    };
    struct Decision {
        OpenVerdict verdict = OpenVerdict::Open;
        bool first_drop = false;  // a drop that begins a run: the one to tell about
        DropRun run;
    };

    explicit OpenLimit(OpenLimits limits = {}) : limits_(limits) {}

    Decision decide(std::string_view address, Clock::time_point now);
    // The timer: ends the run of drops once it has been quiet long enough.
    DropRun settle(Clock::time_point now);

  private:
    bool repeated(std::uint64_t key, Clock::time_point now);
    bool take_token(Clock::time_point now);
    DropRun run_after(Clock::time_point now);

    OpenLimits limits_;
    // When the bucket is full again: one pace further for each open, a token bucket kept as one
    // time point. It starts full.
    Clock::time_point full_at_{};
    // Addresses opened within the repeat window, by hash: a handful at most, whatever their size.
    // A collision only drops an open that came within a second of another.
    std::vector<std::pair<std::uint64_t, Clock::time_point>> recent_;
    std::size_t dropped_in_run_ = 0;
    Clock::time_point last_drop_{};
};

}  // namespace webshell
