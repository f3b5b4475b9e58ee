// The event bus: native delivery on one worker thread in arrival order, no backlog and a bounded
// queue, emits to pages.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "page_log.hpp"
#include "support/wait/wait.hpp"
#include "webshell/event_bus.hpp"

namespace webshell {
namespace {

using dorvan::test::PageLog;
using dorvan::test::wait_until;
using namespace std::chrono_literals;

TEST(EventBus, DeliversOnOneWorkerOneAtATimeInArrivalOrder) {
    // No sink for pages is given, as this test only uses delivery to native listeners.
    EventBus bus(nullptr);
    std::mutex mutex;
    std::vector<int> seen;
    std::set<std::thread::id> threads;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    ASSERT_TRUE(bus.listen("dorvan-n", [&](const PageEvent& e) {
        // fetch_add returns the count before the increment, so anything but 0 means another call
        // of the handler was still running.
        if (running.fetch_add(1) != 0) overlapped = true;
        // The first event is slow, so the others arrive while it runs and must queue.
        if (e.payload == "0") std::this_thread::sleep_for(100ms);
        {
            std::lock_guard lock(mutex);
            seen.push_back(std::stoi(e.payload.str()));
            threads.insert(std::this_thread::get_id());
        }
        running.fetch_sub(1);
    }));
    // The payload is the index, so arrival order can be read back from the numbers. Each delivery
    // must report Queued, even while the first handler call is still asleep.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(bus.deliver_from_page({"dorvan-n", std::to_string(i)}), FromPage::Queued);
    // An ASSERT is needed here: with fewer than 200 entries the loop below would read past the end
    // of seen.
    ASSERT_TRUE(wait_until(
        [&] {
            std::lock_guard lock(mutex);
            return seen.size() == 200;
        },
        5s));
    std::lock_guard lock(mutex);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_FALSE(overlapped);
    // One distinct thread id over 200 calls means a single worker, and the next check shows that
    // it is not the thread that delivered the events.
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(EventBus, NoBacklogForNamesWithoutAListener) {
    EventBus bus(nullptr);
    std::atomic<int> calls{0};
    EXPECT_EQ(bus.deliver_from_page({"dorvan-early", "1"}), FromPage::Unheard);
    auto id = bus.listen("dorvan-early", [&](const PageEvent&) { ++calls; });
    ASSERT_TRUE(id);
    // The early event was dropped, not kept for the listener that came later.
    std::this_thread::sleep_for(100ms);
    // The pause gives a wrongly kept event time to reach the handler. Without it, a count of 0
    // could just mean that the worker had not got there yet.
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(bus.deliver_from_page({"dorvan-early", "2"}), FromPage::Queued);
    ASSERT_TRUE(wait_until([&] { return calls.load() == 1; }, 5s));

    bus.unlisten(*id);
    // Removing the only listener makes the name unheard again, exactly as before the first listen.
    EXPECT_EQ(bus.deliver_from_page({"dorvan-early", "3"}), FromPage::Unheard);
    // An invalid name gives an empty result instead of an id, whatever the handler.
    EXPECT_FALSE(bus.listen("Bad Name", [](const PageEvent&) {}));
    EXPECT_FALSE(bus.listen("", [](const PageEvent&) {}));
}

// A native listener that holds the worker on "hold" until released, and records the rest.
struct HeldListener {
    // Guards all the fields below, which the worker and the test thread both use.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
    std::vector<std::string> seen;

    EventHandler handler() {
        // The handler keeps a pointer to this object, so the listener must outlive its use by the
        // bus.
        return [this](const PageEvent& e) {
            std::unique_lock lock(mutex);
            if (e.payload == "\"hold\"") {
                holding = true;
                changed.notify_all();
                // Waiting gives up the mutex, which lets the test thread get through wait_holding
                // and release while the worker stays blocked here.
                changed.wait(lock, [&] { return released; });
                // Both flags are reset so that the object can hold again. If released stayed true,
                // the next "hold" would pass straight through.
                holding = released = false;
                return;
            }
            seen.push_back(e.payload.str());
            changed.notify_all();
        };
    }
    bool wait_holding() {
        // The wait ends after five seconds with false, so a worker that never arrives fails the
        // test instead of hanging it.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return holding; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    // The count covers everything seen since the start, not just the current round, so callers
    // pass a running total.
    bool wait_seen(std::size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return seen.size() >= n; });
    }
};

TEST(EventBus, PagesEventsWaitingForTheWorkerAreBoundedByCountAndBytes) {
    // At most three events and 8 bytes may wait. The event being handled does not count: "hold"
    // with its quotes is 6 bytes, yet 4 + 4 more are still accepted behind it.
    EventBus bus(nullptr, FromPageLimits{3, 8});
    HeldListener listener;
    ASSERT_TRUE(bus.listen("dorvan-n", listener.handler()));
    auto deliver = [&](const char* payload) {
        return bus.deliver_from_page({"dorvan-n", payload});
    };
    // While the worker is held, what waits is bounded; a refusal keeps nothing.
    const struct {
        const char* payload;
        FromPage result;
    } rounds[][5] = {
        // By bytes: 4 + 4 fit in 8, one byte more does not.
        {{"\"hold\"", FromPage::Queued},
         {"1234", FromPage::Queued},
         {"12345", FromPage::Busy},
         {"5678", FromPage::Queued},
         {"9", FromPage::Busy}},
        // By count: three wait, the fourth is refused however small.
        {{"\"hold\"", FromPage::Queued},
         {"1", FromPage::Queued},
         {"2", FromPage::Queued},
         {"3", FromPage::Queued},
         {"4", FromPage::Busy}},
    };
    std::vector<std::string> expected;
    for (const auto& round : rounds) {
        for (const auto& [payload, result] : round) {
            EXPECT_EQ(deliver(payload), result) << payload;
            if (std::string_view(payload) == "\"hold\"") {
                // The worker must have taken "hold" off the queue before the next delivery. If it
                // were still waiting, 6 + 4 bytes would exceed 8 and "1234" would be refused.
                ASSERT_TRUE(listener.wait_holding());
            } else if (result == FromPage::Queued) {
                // Only accepted payloads are expected, so a refused one that was delivered anyway
                // would show up in the final comparison.
                expected.push_back(payload);
            }
        }
        listener.release();
        // Waiting until everything accepted has been seen lets the next round start with nothing
        // left over from this one.
        ASSERT_TRUE(listener.wait_seen(expected.size()));
    }
    // An event that finds nothing waiting goes, however large; its name's payload limit bounds it.
    EXPECT_EQ(deliver("1234567890123"), FromPage::Queued);
    // At 13 bytes this is over the limit of 8 by itself, and it is still expected to arrive.
    expected.push_back("1234567890123");
    ASSERT_TRUE(listener.wait_seen(expected.size()));
    std::lock_guard lock(listener.mutex);
    EXPECT_EQ(listener.seen, expected);
}

TEST(EventBus, ListenersMayEmitAndListenFromTheWorker) {
    PageLog pages;
    EventBus bus(pages.sink());
    std::atomic<bool> second{false};
    bus.listen("dorvan-ping", [&](const PageEvent& e) {
        // emit returns an error or nothing, so EXPECT_FALSE means that it succeeded. A bus that
        // kept its own lock while running handlers could block forever on calls like these.
        EXPECT_FALSE(bus.emit("dorvan-pong", e.payload.str()));
        bus.listen("dorvan-more", [&](const PageEvent&) { second = true; });
    });
    bus.deliver_from_page({"dorvan-ping", "{\"a\":[1,2]}"});
    ASSERT_TRUE(wait_until([&] { return pages.get().size() == 1; }, 5s));
    EXPECT_EQ(pages.get()[0], "* dorvan-pong {\"a\":[1,2]}");
    bus.deliver_from_page({"dorvan-more", "null"});
    EXPECT_TRUE(wait_until([&] { return second.load(); }, 5s));
}

TEST(EventBus, NativeEmitsAreChecked) {
    PageLog pages;
    EventBus bus(pages.sink());
    // An empty result means the event was sent. The six refusals that follow cover bad names first
    // (underscore, capitals, empty), then payloads that are not exactly one JSON value.
    EXPECT_FALSE(bus.emit("dorvan-saved", "{\"path\":\"/tmp/a\"}"));
    EXPECT_FALSE(bus.emit("dorvan-x", "[1]"));
    EXPECT_TRUE(bus.emit("dorvan_saved", "{}"));
    EXPECT_TRUE(bus.emit("DORVAN-SAVED", "{}"));
    EXPECT_TRUE(bus.emit("", "{}"));
    EXPECT_TRUE(bus.emit("dorvan-saved", "{path: 1}"));
    EXPECT_TRUE(bus.emit("dorvan-saved", ""));
    EXPECT_TRUE(bus.emit("dorvan-saved", "{} {}"));
    EXPECT_EQ(pages.get(),
              (std::vector<std::string>{"* dorvan-saved {\"path\":\"/tmp/a\"}", "* dorvan-x [1]"}));
    // Only what was sent is counted.
    EXPECT_EQ(pages.numbers, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(bus.sent_to_pages(), 2u);
}

}  // namespace
}  // namespace webshell
