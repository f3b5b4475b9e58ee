// Events on their way from any thread to the one thread that owns the web views. Emitters do
// not wait for that thread: whatever has queued up by the time it looks goes over together, so
// a burst costs one hand-over (and one call into each page) instead of one per event. Only a
// full queue makes an emitter wait, so a runaway emitter cannot grow it without bound.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "webshell/event_bus.hpp"

namespace webshell {

struct PageEventQueueLimits {
    std::size_t events = 4096;
    std::size_t payload_bytes = std::size_t{64} << 20;  // one larger payload still goes alone
};

class PageEventQueue {
  public:
    // wake: asks the owning thread to call take_all soon. Called on the pushing thread, without
    // the lock, once for each batch: by the push that finds nothing waiting to be taken.
    explicit PageEventQueue(std::function<void()> wake, PageEventQueueLimits limits = {});
    PageEventQueue(const PageEventQueue&) = delete;
    PageEventQueue& operator=(const PageEventQueue&) = delete;

    // may_wait: whether this caller may wait for room; never on the owning thread, which would
    // wait for itself. False, with the event dropped, once the queue is closed.
    bool push(OutgoingPageEvent event, bool may_wait);
    // Owning thread: everything queued so far, in the order it was pushed.
    std::vector<OutgoingPageEvent> take_all();
    // Nothing more gets through: queued events are dropped and waiting emitters return.
    void close();

  private:
    bool has_room(std::size_t payload_bytes) const;

    std::function<void()> wake_;
    PageEventQueueLimits limits_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::vector<OutgoingPageEvent> queued_;
    std::size_t payload_bytes_ = 0;
    bool wake_sent_ = false;  // a take_all is due
    bool closed_ = false;
};

}  // namespace webshell
