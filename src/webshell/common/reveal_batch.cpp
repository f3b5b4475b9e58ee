#include "webshell/common/reveal_batch.hpp"

#include <algorithm>
#include <utility>

namespace webshell {

RevealBatch::Step RevealBatch::file_saved(std::string path, Clock::time_point now) {
    if (std::find(waiting_.begin(), waiting_.end(), path) == waiting_.end()) {
        waiting_.push_back(std::move(path));
    }
    return advance(now);
}

RevealBatch::Step RevealBatch::timer_fired(Clock::time_point now) {
    return advance(now);
}

RevealBatch::Step RevealBatch::advance(Clock::time_point now) {
    Step step;
    if (waiting_.empty()) return step;
    // A timer may fire a little early; it is then asked for again.
    if (next_reveal_ && now < *next_reveal_) {
        step.wake_at = next_reveal_;
        return step;
    }
    step.reveal = std::exchange(waiting_, {});
    next_reveal_ = now + interval_;
    return step;
}

}  // namespace webshell
