// How many notifications reach the desktop: at most per_window in any window of time (sliding).
// A page that shows thousands at once would otherwise fill the desktop and the session bus until
// it refuses them. The rest wait, oldest first, and go as the window allows; each key (a tag, or
// a notification's own id) waits in one place, and a newer notification of a waiting key takes
// its place there with its own texts. A page can make any number of untagged ones, so at most
// max_held wait: beyond that the oldest waiting one is dropped.
//
// Waiting comes in bursts, told twice: when the first one has to wait, and with the counts when
// nothing has waited for a whole window. Plain data and times, no clock and no timer of its own:
// the caller says when things happen and keeps the one timer it asks for.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/common/notification_text.hpp"

namespace webshell {

struct NotificationLimits {
    std::size_t per_window = 20;  // at least 1
    std::chrono::milliseconds window{10000};
    std::size_t max_held = 200;  // at least 1
    // In characters (code points), not bytes.
    std::size_t title_chars = 256;
    std::size_t body_chars = 4096;
};

// The texts cut to the limits' lengths (cut_text).
NotificationText cut_notification(std::string_view title, std::string_view body,
                                  const NotificationLimits& limits);

struct PacedNotification {
    std::string key;
    // The page's notification: closing one that a newer one of its key replaced changes nothing.
    std::uint64_t id = 0;
    NotificationText text;
};

// A burst that has ended. held = shown + replaced + closed + dropped.
struct NotificationBurst {
    std::size_t held = 0;      // had to wait
    std::size_t shown = 0;     // went to the desktop later
    std::size_t replaced = 0;  // a newer one of its key took its place while it waited
    std::size_t closed = 0;    // the page closed it while it waited
    std::size_t dropped = 0;   // too many were waiting
    bool operator==(const NotificationBurst&) const = default;
};

class NotificationPace {
  public:
    using Clock = std::chrono::steady_clock;

    struct Step {
        // To the desktop now, in this order.
        std::vector<PacedNotification> send;
        // Never to be shown: the oldest waiting ones, when too many waited.
        std::vector<PacedNotification> dropped;
        bool burst_began = false;
        std::optional<NotificationBurst> burst_ended;  // told before one that begins
        // When timer_fired is due; nothing when nothing waits and no burst goes on.
        std::optional<Clock::time_point> wake_at;
    };

    explicit NotificationPace(NotificationLimits limits = {}) : limits_(limits) {}

    const NotificationLimits& limits() const { return limits_; }

    Step offer(PacedNotification notification, Clock::time_point now);
    Step timer_fired(Clock::time_point now);
    // The page closed this notification: if it waits, it is dropped. Whether it waited.
    bool close(std::string_view key, std::uint64_t id);
    bool waiting(std::string_view key) const;

  private:
    void release(Clock::time_point now, Step& step);
    void hold(PacedNotification notification, Clock::time_point now, Step& step);
    std::optional<Clock::time_point> next_wake() const;

    NotificationLimits limits_;
    std::deque<Clock::time_point> sent_;  // the sends within the last window, oldest first
    std::deque<PacedNotification> held_;  // oldest first, one per key
    bool in_burst_ = false;
    NotificationBurst burst_;
    Clock::time_point last_held_{};
};

}  // namespace webshell
