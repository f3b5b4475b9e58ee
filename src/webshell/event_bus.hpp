// The shell's channel of named events between pages and native code. Names are texts of
// lower-case letters, digits and hyphens; payloads are JSON texts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "webshell/common/shared_text.hpp"
#include "webshell/result.hpp"

namespace webshell {

struct PageEvent {
    std::string name;
    SharedText payload;  // JSON text
};

using ListenerId = std::uint64_t;
using EventHandler = std::function<void(const PageEvent&)>;

// An event on its way to the pages that listen to its name: in the windows of this label, or in
// every window when there is none. `number` counts the events sent to pages, from 1, in the
// order they were sent: a page listener registered when the count was N hears only events
// numbered above N, however long an event waits before it reaches the pages.
struct OutgoingPageEvent {
    PageEvent event;
    std::optional<std::string> window_label;
    std::uint64_t number = 0;
};

// Supplied by the backend; called from any thread.
using PageSink = std::function<void(OutgoingPageEvent)>;

// How much pages' events may hold while they wait for the native listeners, which run one at a
// time: a listener that saves a file or parses a large payload can fall behind a page that
// keeps sending. Only events of names that have a native listener wait at all (the shell's few:
// open an address, save, counts), so a chat's or a board's own events never count here. An
// event that finds the queue empty is always taken, however large: the payload limits of its
// name (EventBus::limit_payload) bound that one.
struct FromPageLimits {
    // A board that reports thousands of changes in one burst fits many times over; the records
    // themselves are small (a name and a reference to the text).
    std::size_t events = 16384;
    // Two saves of the largest size a save takes (64 MiB) waiting behind the one being written.
    std::size_t payload_bytes = std::size_t{128} << 20;
};

// What became of a page's event for the native listeners.
enum class FromPage {
    Queued,
    Unheard,  // no native listener of that name: dropped at once
    Busy,     // the queue is full (FromPageLimits): refused, so the page can tell and retry
};

// Non-empty, lower-case letters, digits and hyphens only.
bool valid_event_name(std::string_view name);

class EventBus {
  public:
    explicit EventBus(PageSink to_pages, FromPageLimits from_page_limits = {});
    // Lets the listener that is running finish; queued events are dropped.
    ~EventBus();
    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    // A native listener for events of this name from any page. Nothing when the name is invalid.
    std::optional<ListenerId> listen(std::string name, EventHandler handler);
    void unlisten(ListenerId id);
    // Pages' events of this name whose payload is longer are refused before anything hears
    // them, so that a page cannot make the process hold what no listener would take.
    void limit_payload(std::string name, std::size_t max_bytes);
    bool payload_fits(std::string_view name, std::size_t bytes) const;

    // Native to every page that listens to the name; an error for a bad name or payload.
    MaybeError emit(std::string_view name, std::string payload_json);

    // For the backend, with events it has already checked. A page's event for the native
    // listeners: queued for the worker thread, dropped at once when no native listener has
    // that name, or refused when the queue is full.
    FromPage deliver_from_page(PageEvent event);
    // For the backend: to the pages that listen, of every window or of the one named.
    void send_to_pages(PageEvent event, std::optional<std::string> window_label);
    // How many events have been sent to pages so far: the number of the latest one.
    std::uint64_t sent_to_pages() const { return sent_to_pages_.load(); }

  private:
    struct Listener {
        std::string name;
        std::shared_ptr<const EventHandler> handler;
    };
    void run_worker();

    PageSink to_pages_;
    std::atomic<std::uint64_t> sent_to_pages_{0};
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, std::size_t, std::less<>> payload_limits_;
    const FromPageLimits from_page_limits_;
    std::deque<PageEvent> queue_;
    std::size_t queued_bytes_ = 0;  // the payloads in queue_
    std::map<ListenerId, Listener> listeners_;
    ListenerId next_id_ = 1;
    bool stopping_ = false;
    std::thread worker_;  // last: starts once everything above exists
};

}  // namespace webshell
