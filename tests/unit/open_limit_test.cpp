// Which addresses reach the desktop's handler, and when runs of drops are told. The default
// limits: a burst of 10, then one every 200 ms, the same address dropped for a second after it
// was opened, and a run of drops over after a second without one. Times are made up, in
// milliseconds from the start.
#include "webshell/common/open_limit.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace webshell {
namespace {

constexpr auto kOpen = OpenVerdict::Open;
constexpr auto kTooMany = OpenVerdict::TooMany;
constexpr auto kRepeated = OpenVerdict::Repeated;

struct Event {
    int at_ms;
    std::string address;  // empty: the settle timer fired
    OpenVerdict verdict = kOpen;
    bool first_drop = false;
    std::optional<std::size_t> ended = {};
    std::optional<int> settle_ms = {};
};

struct Case {
    const char* what;
    std::vector<Event> events;
};

OpenLimit::Clock::time_point at(int ms) {
    return OpenLimit::Clock::time_point(std::chrono::milliseconds(ms));
}

// Distinct addresses at once, all opened; settle_ms while a run of drops goes on.
std::vector<Event> opened(int ms, const std::string& prefix, int count,
                          std::optional<int> settle_ms = {}) {
    std::vector<Event> events;
    for (int i = 0; i < count; ++i) {
        events.push_back(
            {ms, "https://" + prefix + std::to_string(i), kOpen, false, {}, settle_ms});
    }
    return events;
}

std::vector<Event> then(std::vector<Event> first, const std::vector<Event>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

TEST(OpenLimit, LetsABurstThroughThenAPaceAndDropsRepeats) {
    const std::vector<Case> cases = {
        {"ten at once open; the eleventh is dropped, begins a run, and asks for the timer",
         then(opened(0, "a", 10), {{0, "https://b", kTooMany, true, {}, 1000}})},
        {"after the burst, one more every 200 ms",
         then(opened(0, "a", 10), {{100, "https://b", kTooMany, true, {}, 1100},
                                   {200, "https://c", kOpen, false, {}, 1100},
                                   {300, "https://d", kTooMany, false, {}, 1300},
                                   {399, "https://e", kTooMany, false, {}, 1399},
                                   {400, "https://f", kOpen, false, {}, 1399}})},
        {"a long quiet time refills the bucket to the burst, not beyond",
         then(then(opened(0, "a", 10), opened(60000, "b", 10)),
              {{60000, "https://c", kTooMany, true, {}, 61000}})},
        {"the same address within a second of its opening is dropped, without spending a token",
         then(then({{0, "https://a"},
                    {0, "https://a", kRepeated, true, {}, 1000},
                    {0, "https://a", kRepeated, false, {}, 1000}},
                   opened(0, "b", 9, 1000)),
              {{0, "https://c", kTooMany, false, {}, 1000},
               {999, "https://a", kRepeated, false, {}, 1999},
               {1000, "https://a", kOpen, false, {}, 1999}})},
        {"repeats count from the opening, not from the last drop; other addresses are not held",
         {{0, "https://a"},
          {0, "tel:112"},
          {900, "https://a", kRepeated, true, {}, 1900},
          {900, "https://b", kOpen, false, {}, 1900},
          {1000, "https://a", kOpen, false, {}, 1900},
          {1000, "tel:112", kOpen, false, {}, 1900},
          {1500, "https://a", kRepeated, false, {}, 2500}}},
        {"a run ends a second after its last drop and tells how many it dropped, once",
         then(opened(0, "a", 10), {{0, "https://b", kTooMany, true, {}, 1000},
                                   {100, "https://c", kTooMany, false, {}, 1100},
                                   {150, "https://d", kTooMany, false, {}, 1150},
                                   {1000, "", kOpen, false, {}, 1150},
                                   {1150, "", kOpen, false, 3, {}},
                                   {1200, "", kOpen, false, {}, {}}})},
        {"a drop after the run went quiet, before its timer ran, ends it and begins the next",
         then(opened(0, "a", 10), {{0, "https://b", kTooMany, true, {}, 1000},
                                   {999, "https://x", kOpen, false, {}, 1000},
                                   {1000, "https://x", kRepeated, true, 1, 2000},
                                   {1000, "", kOpen, false, {}, 2000},
                                   {2000, "", kOpen, false, 1, {}}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenLimit limit;
        for (const auto& e : c.events) {
            SCOPED_TRACE((e.address.empty() ? std::string("timer") : e.address) + " at " +
                         std::to_string(e.at_ms));
            OpenLimit::DropRun run;
            if (e.address.empty()) {
                run = limit.settle(at(e.at_ms));
            } else {
                const auto decision = limit.decide(e.address, at(e.at_ms));
                EXPECT_EQ(decision.verdict, e.verdict);
                EXPECT_EQ(decision.first_drop, e.first_drop);
                run = decision.run;
            }
            EXPECT_EQ(run.ended, e.ended);
            EXPECT_EQ(run.settle_at, e.settle_ms ? std::optional(at(*e.settle_ms)) : std::nullopt);
        }
    }
}

}  // namespace
}  // namespace webshell
