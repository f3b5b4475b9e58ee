// What the launcher shows while files are saved: nothing within the first second of a save, then
// the share of the bytes written, until the last running save ends. Times are made up,
// in milliseconds from the start.
#include "webshell/common/save_progress.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace webshell {
namespace {

// Counts from the clock's epoch and reads no real time. SaveProgress is handed the time in
// started, shown and due, so the test moves through seconds without waiting.
SaveProgress::Clock::time_point at(int ms) {
    return SaveProgress::Clock::time_point(std::chrono::milliseconds(ms));
}

// One step of a case: act runs first, then shown and due are both asked at at_ms. The steps of a
// case share one SaveProgress, so each builds on the state the earlier ones left and their order
// matters.
struct Check {
    int at_ms;
    std::function<void(SaveProgress&)> act;  // what happens then; may be empty
    // nullopt means no bar, which differs from 0.0, a bar with nothing written yet.
    std::optional<double> shown;
    // The moment the bar is due, not the time left until then; nullopt when nothing runs or the
    // bar already shows.
    std::optional<int> due_ms;
};

struct Case {
    const char* what;
    std::vector<Check> checks;
};

TEST(SaveProgress, ShowsSavesThatOutlastTheDelayUntilTheLastEnds) {
    // The delay counts from the first running save: starts at 200 and 300 leave the due time at
    // 1000. Once all have ended it counts anew, so a save begun at 1600 is due at 2600.
    const std::vector<Case> cases = {
        {"nothing runs: nothing shown, no timer", {{0, {}, std::nullopt, std::nullopt}}},
        {"a save that ends within the second never shows",
         {{0, [](auto& p) { p.started(1, at(0)); }, std::nullopt, 1000},
          {400, [](auto& p) { p.advanced(1, 50, 100); }, std::nullopt, 1000},
          {999, [](auto& p) { p.ended(1); }, std::nullopt, std::nullopt},
          {1000, {}, std::nullopt, std::nullopt}}},
        {"a long save shows its share from the second on, and goes when it ends",
         {{0, [](auto& p) { p.started(1, at(0)); }, std::nullopt, 1000},
          {500, [](auto& p) { p.advanced(1, 25, 100); }, std::nullopt, 1000},
          {1000, {}, 0.25, std::nullopt},
          {1500, [](auto& p) { p.advanced(1, 100, 100); }, 1.0, std::nullopt},
          {1600, [](auto& p) { p.ended(1); }, std::nullopt, std::nullopt}}},
        {"several saves: bytes summed; an unknown size counts as nothing written",
         {{0, [](auto& p) { p.started(1, at(0)); }, std::nullopt, 1000},
          {200, [](auto& p) { p.started(2, at(200)); }, std::nullopt, 1000},
          {300, [](auto& p) { p.started(3, at(300)); }, std::nullopt, 1000},
          {400,
           [](auto& p) {
               // Gives (300 + 0) / (400 + 600) = 0.3; the 7 bytes of save 3 stay out because its
               // total is 0. Once save 3 runs alone the sum of totals is 0, and the share must
               // still be 0.0.
               p.advanced(1, 300, 400);
               p.advanced(2, 0, 600);
               p.advanced(3, 7, 0);
           },
           std::nullopt, 1000},
          {1000, {}, 0.3, std::nullopt},
          {1100, [](auto& p) { p.ended(1); }, 0.0, std::nullopt},
          {1200, [](auto& p) { p.ended(2); }, 0.0, std::nullopt},
          {1300, [](auto& p) { p.ended(3); }, std::nullopt, std::nullopt}}},
        {"a save that begins while the bar shows joins it, and keeps it when the first ends",
         {{0, [](auto& p) { p.started(1, at(0)); }, std::nullopt, 1000},
          {1000, [](auto& p) { p.advanced(1, 100, 100); }, 1.0, std::nullopt},
          {1200, [](auto& p) { p.started(2, at(1200)); }, 1.0, std::nullopt},
          {1300, [](auto& p) { p.advanced(2, 0, 100); }, 0.5, std::nullopt},
          {1400, [](auto& p) { p.ended(1); }, 0.0, std::nullopt},
          {1500, [](auto& p) { p.ended(2); }, std::nullopt, std::nullopt},
          {1600, [](auto& p) { p.started(3, at(1600)); }, std::nullopt, 2600}}},
        {"more written than announced counts as complete; unknown saves are ignored",
         {{0, [](auto& p) { p.started(1, at(0)); }, std::nullopt, 1000},
          {1000, [](auto& p) { p.advanced(1, 900, 100); }, 1.0, std::nullopt},
          {1100,
           [](auto& p) {
               p.advanced(7, 1, 2);
               p.ended(7);
           },
           1.0, std::nullopt}}},
    };
    for (const auto& c : cases) {
        SaveProgress progress;
        for (const auto& check : c.checks) {
            // Calling an empty std::function throws, and steps without an act check what the
            // passing of time alone changes.
            if (check.act) check.act(progress);
            const auto now = at(check.at_ms);
            EXPECT_EQ(progress.shown(now), check.shown) << c.what << " at " << check.at_ms;
            const auto due = progress.due(now);
            EXPECT_EQ(due, check.due_ms ? std::optional(at(*check.due_ms)) : std::nullopt)
                << c.what << " at " << check.at_ms;
        }
    }
}

}  // namespace
}  // namespace webshell
