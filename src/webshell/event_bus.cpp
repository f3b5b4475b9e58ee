/*
 * Carries named events two ways. An event from a page goes through deliver_from_page into a
 * bounded queue, and one worker thread takes events out in order and calls the native listeners of
 * that name. Events to pages skip the queue and the worker: emit checks them, then send_to_pages
 * numbers them and calls the sink on the caller's own thread. The mutex guards the listeners,
 * limits, queue and stop flag, and is not held while a listener or the sink runs.
 */
#include "webshell/event_bus.hpp"

#include <pthread.h>

#include <algorithm>
#include <vector>

#include "webshell/common/json_check.hpp"
#include "webshell/log.hpp"

namespace webshell {

bool valid_event_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

EventBus::EventBus(PageSink to_pages, FromPageLimits from_page_limits)
    : to_pages_(std::move(to_pages)),
      from_page_limits_(from_page_limits),
      worker_([this] { run_worker(); }) {}

EventBus::~EventBus() {
    {
        // Set under the lock: otherwise the worker could find the flag still false, miss the
        // notification below and then sleep for good.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
        queued_bytes_ = 0;
    }
    wake_.notify_all();
    // A listener that drops the last reference to the bus cannot wait for itself.
    if (worker_.get_id() == std::this_thread::get_id()) {
        worker_.detach();
    } else {
        worker_.join();
    }
}

std::optional<ListenerId> EventBus::listen(std::string name, EventHandler handler) {
    if (!valid_event_name(name) || !handler) return std::nullopt;
    std::lock_guard lock(mutex_);
    const ListenerId id = next_id_++;
    // Shared so that a handler the worker has already picked outlives its removal; a call may
    // therefore still come, or be running, after unlisten returns.
    listeners_[id] = {std::move(name), std::make_shared<const EventHandler>(std::move(handler))};
    return id;
}

void EventBus::unlisten(ListenerId id) {
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
}

MaybeError EventBus::emit(std::string_view name, std::string payload_json) {
    if (!valid_event_name(name)) return "invalid event name '" + std::string(name) + "'";
    if (!valid_json(payload_json)) return std::string("the payload is not JSON");
    send_to_pages({std::string(name), std::move(payload_json)}, std::nullopt);
    return std::nullopt;
}

void EventBus::limit_payload(std::string name, std::size_t max_bytes) {
    std::lock_guard lock(mutex_);
    payload_limits_[std::move(name)] = max_bytes;
}

bool EventBus::payload_fits(std::string_view name, std::size_t bytes) const {
    std::lock_guard lock(mutex_);
    // A name without a limit takes any size; a payload exactly at the limit still fits.
    auto it = payload_limits_.find(name);
    return it == payload_limits_.end() || bytes <= it->second;
}

FromPage EventBus::deliver_from_page(PageEvent event) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return FromPage::Unheard;
        const bool heard =
            std::any_of(listeners_.begin(), listeners_.end(),
                        [&](const auto& entry) { return entry.second.name == event.name; });
        // Nobody to hear it: no backlog builds up for names that have no listener yet.
        if (!heard) return FromPage::Unheard;
        // The page's thread never waits for the worker: a full queue refuses instead.
        const std::size_t size = event.payload.size();
        // The event being handled has left the queue and counts no more. With the default limits
        // and 100 MiB waiting, a payload of 30 MiB would make 130 and is Busy; on an empty queue
        // it is taken.
        if (!queue_.empty() && (queue_.size() >= from_page_limits_.events ||
                                queued_bytes_ + size > from_page_limits_.payload_bytes)) {
            return FromPage::Busy;
        }
        queued_bytes_ += size;
        queue_.push_back(std::move(event));
    }
    wake_.notify_one();
    return FromPage::Queued;
}

void EventBus::send_to_pages(PageEvent event, std::optional<std::string> window_label) {
    // fetch_add gives the count before this event, so the first is number 1; an event is counted
    // even when there is no sink.
    const std::uint64_t number = sent_to_pages_.fetch_add(1) + 1;
    if (to_pages_) to_pages_({std::move(event), std::move(window_label), number});
}

void EventBus::run_worker() {
    pthread_setname_np(pthread_self(), "event-bus");
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        PageEvent event = std::move(queue_.front());
        queue_.pop_front();
        queued_bytes_ -= event.payload.size();
        // The listeners of the moment of delivery, called without the lock so that they may
        // listen, unlisten and emit themselves.
        std::vector<std::shared_ptr<const EventHandler>> handlers;
        // In order of id, which is the order of registration.
        for (const auto& [id, listener] : listeners_) {
            if (listener.name == event.name) handlers.push_back(listener.handler);
        }
        lock.unlock();
        for (const auto& handler : handlers) {
            try {
                (*handler)(event);
            } catch (...) {
                // A failing listener loses its event, not the worker.
                log::warning("a native listener of '" + event.name + "' failed on an event of " +
                             std::to_string(event.payload.size()) + " bytes");
            }
        }
        lock.lock();
    }
}

}  // namespace webshell
