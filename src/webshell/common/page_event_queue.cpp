#include "webshell/common/page_event_queue.hpp"

#include <utility>

namespace webshell {

PageEventQueue::PageEventQueue(std::function<void()> wake, PageEventQueueLimits limits)
    : wake_(std::move(wake)), limits_(limits) {}

bool PageEventQueue::has_room(std::size_t payload_bytes) const {
    return queued_.empty() || (queued_.size() < limits_.events &&
                               payload_bytes_ + payload_bytes <= limits_.payload_bytes);
}

bool PageEventQueue::push(OutgoingPageEvent event, bool may_wait) {
    const std::size_t size = event.event.payload.size();
    std::unique_lock lock(mutex_);
    if (may_wait) room_.wait(lock, [&] { return closed_ || has_room(size); });
    if (closed_) return false;
    payload_bytes_ += size;
    queued_.push_back(std::move(event));
    const bool wake = !wake_sent_;
    wake_sent_ = true;
    lock.unlock();
    if (wake && wake_) wake_();
    return true;
}

std::vector<OutgoingPageEvent> PageEventQueue::take_all() {
    std::vector<OutgoingPageEvent> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(queued_);
        payload_bytes_ = 0;
        wake_sent_ = false;
    }
    room_.notify_all();
    return taken;
}

void PageEventQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        queued_.clear();
        payload_bytes_ = 0;
    }
    room_.notify_all();
}

}  // namespace webshell
