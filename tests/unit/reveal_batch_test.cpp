// When saved files are revealed: at once after a quiet period, otherwise together when the
// interval since the last reveal has passed. Times are made up, in milliseconds from the start.
#include "webshell/common/reveal_batch.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace webshell {
namespace {

using Paths = std::vector<std::string>;

// One step of a case: what happens at at_ms and what RevealBatch must answer. An empty reveal
// means nothing is shown now, and an empty wake_ms means no timer is asked for.
struct Event {
    int at_ms;
    const char* saved;  // nullptr: the timer fired
    Paths reveal;       // what is revealed now
    std::optional<int> wake_ms;
};

struct Case {
    const char* what;
    std::vector<Event> events;
};

// Turns a made-up time into the clock's own type, so no test has to sleep.
RevealBatch::Clock::time_point at(int ms) {
    return RevealBatch::Clock::time_point(std::chrono::milliseconds(ms));
}

TEST(RevealBatch, RevealsAtMostOncePerInterval) {
    // The interval is 2000 ms, counted from the last actual reveal and not from when the timer was
    // due. In the case of the late timer the reveal happens at 2003, so the save at 4002 is 1 ms
    // too early and waits until 4003. A save at exactly 2000 after a reveal at 0 goes at once.
    const std::vector<Case> cases = {
        {"the first file at once, and nothing waits for a timer", {{0, "/d/a", {"/d/a"}, {}}}},
        {"three saves within the interval go together at its end, in the order saved",
         {{0, "/d/a", {"/d/a"}, {}},
          {300, "/d/b", {}, 2000},
          {900, "/d/c", {}, 2000},
          {1999, "/d/e", {}, 2000},
          {2000, nullptr, {"/d/b", "/d/c", "/d/e"}, {}}}},
        {"a file saved twice in a batch is revealed once, where it first came",
         {{0, "/d/a", {"/d/a"}, {}},
          {100, "/d/b", {}, 2000},
          {200, "/d/c", {}, 2000},
          {300, "/d/b", {}, 2000},
          {400, "/d/a", {}, 2000},
          {2000, nullptr, {"/d/b", "/d/c", "/d/a"}, {}}}},
        {"after a quiet period, at once again",
         {{0, "/d/a", {"/d/a"}, {}}, {2000, "/d/b", {"/d/b"}, {}}, {9000, "/d/c", {"/d/c"}, {}}}},
        {"a batch starts the next interval; a timer with nothing waiting reveals nothing",
         {{0, "/d/a", {"/d/a"}, {}},
          {500, "/d/b", {}, 2000},
          {2000, nullptr, {"/d/b"}, {}},
          {2500, "/d/c", {}, 4000},
          {4000, nullptr, {"/d/c"}, {}},
          {6000, nullptr, {}, {}},
          {6500, "/d/e", {"/d/e"}, {}}}},
        {"a timer that fires early is asked for again; a late one starts the interval late",
         {{0, "/d/a", {"/d/a"}, {}},
          {100, "/d/b", {}, 2000},
          {1990, nullptr, {}, 2000},
          {2003, nullptr, {"/d/b"}, {}},
          {4002, "/d/c", {}, 4003}}},
        {"a save after the interval, before its timer ran, takes the waiting files along",
         {{0, "/d/a", {"/d/a"}, {}},
          {100, "/d/b", {}, 2000},
          {2050, "/d/c", {"/d/b", "/d/c"}, {}},
          {2060, nullptr, {}, {}}}},
    };
    // Each case gets a new batch, since the time of the last reveal and the waiting files carry
    // over from step to step.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RevealBatch batch;
        for (const auto& e : c.events) {
            SCOPED_TRACE(std::string(e.saved ? e.saved : "timer") + " at " +
                         std::to_string(e.at_ms));
            // A step either saves a file or fires the timer, and both return the same kind of
            // answer, so one pair of checks serves for both.
            const auto step =
                e.saved ? batch.file_saved(e.saved, at(e.at_ms)) : batch.timer_fired(at(e.at_ms));
            EXPECT_EQ(step.reveal, e.reveal);
            // The wake time is an absolute time, not a delay: saves at 300 and 900 both ask for
            // 2000.
            EXPECT_EQ(step.wake_at, e.wake_ms ? std::optional(at(*e.wake_ms)) : std::nullopt);
        }
    }
}

}  // namespace
}  // namespace webshell
