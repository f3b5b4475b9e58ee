// The queue between emitters on any thread and the thread that owns the web views: order, one
// wake for each batch, room for emitters that may wait, and none for the owner.
#include "webshell/common/page_event_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace webshell {
namespace {

using namespace std::chrono_literals;

OutgoingPageEvent event(int n, std::size_t payload_bytes = 1) {
    return {{"dorvan-x", std::string(payload_bytes, '0' + n % 10)},
            std::nullopt,
            static_cast<std::uint64_t>(n)};
}

std::vector<std::uint64_t> numbers(const std::vector<OutgoingPageEvent>& events) {
    std::vector<std::uint64_t> out;
    for (const auto& e : events) out.push_back(e.number);
    return out;
}

TEST(PageEventQueue, KeepsOrderAcrossBatchesAndWakesOncePerBatch) {
    std::atomic<int> wakes{0};
    PageEventQueue queue([&] { ++wakes; });
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(queue.push(event(n), true));
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(numbers(queue.take_all()), (std::vector<std::uint64_t>{1, 2, 3}));
    // The next push after a take asks again; nothing is taken twice.
    EXPECT_TRUE(queue.push(event(4), false));
    EXPECT_TRUE(queue.push(event(5), true));
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(numbers(queue.take_all()), (std::vector<std::uint64_t>{4, 5}));
    EXPECT_TRUE(queue.take_all().empty());
}

TEST(PageEventQueue, AFullQueueHoldsOnlyEmittersThatMayWait) {
    const struct {
        const char* what;
        PageEventQueueLimits limits;
        std::size_t payload_bytes;
    } cases[] = {
        {"events", {2, 1000}, 1},
        // A payload above the byte limit still goes, alone.
        {"bytes", {100, 10}, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PageEventQueue queue(nullptr, c.limits);
        ASSERT_TRUE(queue.push(event(1, c.payload_bytes), true));
        if (c.limits.events == 2) {
            ASSERT_TRUE(queue.push(event(2, c.payload_bytes), true));
        }
        auto waiting = std::async(std::launch::async,
                                  [&] { return queue.push(event(3, c.payload_bytes), true); });
        EXPECT_EQ(waiting.wait_for(150ms), std::future_status::timeout);
        // The owning thread never waits, or it would wait for itself.
        EXPECT_TRUE(queue.push(event(4, c.payload_bytes), false));
        const auto first = numbers(queue.take_all());
        EXPECT_EQ(first.back(), 4u);
        EXPECT_EQ(first.size(), c.limits.events == 2 ? 3u : 2u);
        ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
        EXPECT_TRUE(waiting.get());
        EXPECT_EQ(numbers(queue.take_all()), (std::vector<std::uint64_t>{3}));
    }
}

TEST(PageEventQueue, ClosingReleasesWaitingEmittersAndDropsEverything) {
    PageEventQueue queue(nullptr, {1, 1000});
    ASSERT_TRUE(queue.push(event(1), true));
    auto waiting = std::async(std::launch::async, [&] { return queue.push(event(2), true); });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    queue.close();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_FALSE(queue.push(event(3), false));
    EXPECT_TRUE(queue.take_all().empty());
}

}  // namespace
}  // namespace webshell
