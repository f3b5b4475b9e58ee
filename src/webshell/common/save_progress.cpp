#include "webshell/common/save_progress.hpp"

#include <algorithm>

namespace webshell {

void SaveProgress::started(SaveId id, Clock::time_point now) {
    saves_[id] = Save{now, 0, 0};
}

void SaveProgress::advanced(SaveId id, std::uint64_t written, std::uint64_t expected) {
    auto it = saves_.find(id);
    if (it == saves_.end()) return;
    it->second.written = written;
    it->second.expected = expected;
}

void SaveProgress::ended(SaveId id) {
    saves_.erase(id);
    if (saves_.empty()) showing_ = false;
}

std::optional<SaveProgress::Clock::time_point> SaveProgress::oldest_start() const {
    std::optional<Clock::time_point> oldest;
    for (const auto& [id, save] : saves_) {
        if (!oldest || save.since < *oldest) oldest = save.since;
    }
    return oldest;
}

std::optional<double> SaveProgress::shown(Clock::time_point now) {
    const auto oldest = oldest_start();
    if (!oldest || (!showing_ && now - *oldest < delay_)) return std::nullopt;
    showing_ = true;
    // Summed as doubles: sizes near 2^64 would overflow an integer sum.
    double written = 0;
    double expected = 0;
    for (const auto& [id, save] : saves_) {
        if (save.expected == 0) continue;
        written += static_cast<double>(std::min(save.written, save.expected));
        expected += static_cast<double>(save.expected);
    }
    if (expected <= 0) return 0.0;
    return std::clamp(written / expected, 0.0, 1.0);
}

std::optional<SaveProgress::Clock::time_point> SaveProgress::due(Clock::time_point now) const {
    const auto oldest = oldest_start();
    if (!oldest || showing_ || now - *oldest >= delay_) return std::nullopt;
    return *oldest + delay_;
}

}  // namespace webshell
