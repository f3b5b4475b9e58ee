#include "webshell/common/notification_pace.hpp"

#include <algorithm>
#include <utility>

namespace webshell {

NotificationPace::Step NotificationPace::offer(PacedNotification notification,
                                               Clock::time_point now) {
    Step step;
    release(now, step);
    // Behind the waiting ones, even with room: oldest first.
    if (held_.empty() && sent_.size() < limits_.per_window) {
        sent_.push_back(now);
        step.send.push_back(std::move(notification));
    } else {
        hold(std::move(notification), now, step);
    }
    step.wake_at = next_wake();
    return step;
}

NotificationPace::Step NotificationPace::timer_fired(Clock::time_point now) {
    Step step;
    release(now, step);
    step.wake_at = next_wake();
    return step;
}

bool NotificationPace::close(std::string_view key, std::uint64_t id) {
    auto found = std::find_if(held_.begin(), held_.end(), [&](const PacedNotification& n) {
        return n.key == key && n.id == id;
    });
    if (found == held_.end()) return false;
    held_.erase(found);
    ++burst_.closed;
    return true;
}

bool NotificationPace::waiting(std::string_view key) const {
    return std::any_of(held_.begin(), held_.end(),
                       [&](const PacedNotification& n) { return n.key == key; });
}

void NotificationPace::release(Clock::time_point now, Step& step) {
    while (!sent_.empty() && now - sent_.front() >= limits_.window) sent_.pop_front();
    while (!held_.empty() && sent_.size() < limits_.per_window) {
        sent_.push_back(now);
        step.send.push_back(std::move(held_.front()));
        held_.pop_front();
        ++burst_.shown;
    }
    // A burst ends once nothing has waited for a whole window, so that a page that keeps on
    // going a little too fast is told about once, not each time the queue runs dry.
    if (in_burst_ && held_.empty() && now - last_held_ >= limits_.window) {
        in_burst_ = false;
        step.burst_ended = std::exchange(burst_, {});
    }
}

void NotificationPace::hold(PacedNotification notification, Clock::time_point now, Step& step) {
    if (!in_burst_) {
        in_burst_ = true;
        step.burst_began = true;
    }
    last_held_ = now;
    ++burst_.held;
    auto same = std::find_if(held_.begin(), held_.end(),
                             [&](const PacedNotification& n) { return n.key == notification.key; });
    if (same != held_.end()) {
        *same = std::move(notification);
        ++burst_.replaced;
        return;
    }
    held_.push_back(std::move(notification));
    if (held_.size() > limits_.max_held) {
        step.dropped.push_back(std::move(held_.front()));
        held_.pop_front();
        ++burst_.dropped;
    }
}

std::optional<NotificationPace::Clock::time_point> NotificationPace::next_wake() const {
    // Something waits only while the window is full, so there is a send to count from.
    if (!held_.empty() && !sent_.empty()) return sent_.front() + limits_.window;
    if (in_burst_) return last_held_ + limits_.window;
    return std::nullopt;
}

NotificationText cut_notification(std::string_view title, std::string_view body,
                                  const NotificationLimits& limits) {
    return {cut_text(title, limits.title_chars), cut_text(body, limits.body_chars)};
}

}  // namespace webshell
