// Notification texts cut to the desktop's size, and how many notifications reach the desktop:
// a sliding window, waiting ones coalesced by key, a bound on how many wait, and bursts told
// once. Times are made up, in milliseconds from the start.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "webshell/common/notification_pace.hpp"
#include "webshell/common/notification_text.hpp"

namespace webshell {

void PrintTo(const NotificationBurst& b, std::ostream* os) {
    *os << "{held " << b.held << ", shown " << b.shown << ", replaced " << b.replaced << ", closed "
        << b.closed << ", dropped " << b.dropped << "}";
}

namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

// Code points of valid UTF-8: every byte that does not continue a sequence.
std::size_t code_points(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(NotificationText, CutsAtCharacterBoundariesWithAnEllipsis) {
    const struct {
        const char* what;
        std::string text;
        std::size_t max;
        std::string cut;
    } cases[] = {
        {"shorter: as it is", "abc", 4, "abc"},
        {"exactly the limit: as it is, no ellipsis", "abcd", 4, "abcd"},
        {"one over: the ellipsis takes the last place", "abcde", 4, "abc" + kEllipsis},
        {"nothing allowed", "abc", 0, ""},
        {"one allowed of more: the ellipsis alone", "abc", 1, kEllipsis},
        {"the empty text", "", 3, ""},
        {"2-byte characters count once", "\xC3\xA7\xC3\xA7\xC3\xA7", 3, "\xC3\xA7\xC3\xA7\xC3\xA7"},
        {"a 2-byte character at the cut", "ab\xC3\xA7\xC3\xA7", 3, "ab" + kEllipsis},
        {"a 3-byte character at the cut", "a\xE2\x82\xAC\xE2\x82\xAC", 2, "a" + kEllipsis},
        {"a 4-byte character kept before the cut", "\xF0\x9F\x98\x80x\xF0\x9F\x98\x80", 2,
         "\xF0\x9F\x98\x80" + kEllipsis},
        {"a 4-byte character at the cut", "ab\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 3,
         "ab" + kEllipsis},
        {"a lone continuation byte is one replacement character", "a\x80z", 5, "a\xEF\xBF\xBDz"},
        {"a sequence cut short at the end", "ab\xE2\x82", 5, "ab\xEF\xBF\xBD"},
        {"a sequence cut short inside the text", "\xF0\x9F\x98z", 5, "\xEF\xBF\xBDz"},
        {"overlong, surrogate and out-of-range forms are not characters",
         "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80", 20, repeated("\xEF\xBF\xBD", 9)},
        {"ill-formed bytes at the cut", "ab\xFF\xFF\xFF", 3, "ab" + kEllipsis},
        {"ill-formed bytes kept before the cut", "\xFF\xFEzz", 3,
         repeated("\xEF\xBF\xBD", 2) + kEllipsis},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cut_text(c.text, c.max), c.cut) << c.what;
    }
}

TEST(NotificationText, EveryLimitGivesAPrefixOfWholeCharacters) {
    const std::string text = repeated("a\xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80", 5);  // 20 chars
    for (std::size_t max = 0; max <= 22; ++max) {
        const std::string cut = cut_text(text, max);
        EXPECT_EQ(code_points(cut), std::min<std::size_t>(max, 20)) << max;
        if (max >= 20) {
            EXPECT_EQ(cut, text) << max;
        } else if (max > 0) {
            const std::string kept = cut.substr(0, cut.size() - kEllipsis.size());
            EXPECT_EQ(cut.substr(kept.size()), kEllipsis) << max;
            EXPECT_EQ(text.compare(0, kept.size(), kept), 0) << max;
            EXPECT_EQ(code_points(kept), max - 1) << max;
        }
    }
}

TEST(NotificationText, TitleAndBodyHaveTheirOwnLimits) {
    const NotificationLimits limits;  // the program's: 256 and 4096
    const auto cut =
        cut_notification(repeated("\xC4\x9F", 1000), repeated("\xF0\x9F\x98\x80", 10000), limits);
    EXPECT_EQ(code_points(cut.title), 256u);
    EXPECT_EQ(cut.title, repeated("\xC4\x9F", 255) + kEllipsis);
    EXPECT_EQ(code_points(cut.body), 4096u);
    EXPECT_EQ(cut.body, repeated("\xF0\x9F\x98\x80", 4095) + kEllipsis);
    const auto short_ones = cut_notification("Toplant\xC4\xB1", "", limits);
    EXPECT_EQ(short_ones.title, "Toplant\xC4\xB1");
    EXPECT_EQ(short_ones.body, "");
}

// Three in any second; at most four wait.
constexpr NotificationLimits kLimits{3, std::chrono::milliseconds(1000), 4};

NotificationPace::Clock::time_point at(int ms) {
    return NotificationPace::Clock::time_point(std::chrono::milliseconds(ms));
}

enum class Kind { Offer, Timer, Close };

// A notification is "key#id"; its title is the same text, so the one that goes is seen.
struct Event {
    int at = 0;
    Kind kind = Kind::Offer;
    std::string what = {};  // Offer, Close: "key#id"
    std::vector<std::string> send = {};
    std::vector<std::string> dropped = {};
    bool began = false;
    std::optional<NotificationBurst> ended = {};
    std::optional<int> wake = {};
    bool closed = false;  // Close: whether it was waiting
};

struct Case {
    const char* what;
    std::vector<Event> events;
};

PacedNotification named(const std::string& what) {
    const auto hash = what.find('#');
    return {what.substr(0, hash), std::stoull(what.substr(hash + 1)), {what, ""}};
}

std::vector<std::string> titles(const std::vector<PacedNotification>& list) {
    std::vector<std::string> out;
    for (const auto& n : list) out.push_back(n.text.title);
    return out;
}

// Three sent at `ms`, under keys of their own.
std::vector<Event> full_at(int ms) {
    return {{.at = ms, .what = "p#1", .send = {"p#1"}},
            {.at = ms, .what = "q#2", .send = {"q#2"}},
            {.at = ms, .what = "r#3", .send = {"r#3"}}};
}

std::vector<Event> then(std::vector<Event> first, const std::vector<Event>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

TEST(NotificationPace, SlidingWindowCoalescingAndBursts) {
    const std::vector<Case> cases = {
        {"three go at once; the fourth waits, begins a burst, and goes when the window allows",
         then(full_at(0), {{.at = 0, .what = "s#4", .began = true, .wake = 1000},
                           {.at = 1000,
                            .kind = Kind::Timer,
                            .send = {"s#4"},
                            .ended = NotificationBurst{.held = 1, .shown = 1}}})},
        {"the window slides: each send frees its place one window after it went",
         {{.at = 0, .what = "a#1", .send = {"a#1"}},
          {.at = 400, .what = "b#2", .send = {"b#2"}},
          {.at = 800, .what = "c#3", .send = {"c#3"}},
          {.at = 900, .what = "d#4", .began = true, .wake = 1000},
          {.at = 1000, .kind = Kind::Timer, .send = {"d#4"}, .wake = 1900},
          {.at = 1100, .what = "e#5", .wake = 1400},
          {.at = 1400, .kind = Kind::Timer, .send = {"e#5"}, .wake = 2100},
          {.at = 2100, .kind = Kind::Timer, .ended = NotificationBurst{.held = 2, .shown = 2}},
          {.at = 2100, .what = "f#6", .send = {"f#6"}}}},
        {"a late timer sends only what the window allows, oldest first",
         then(full_at(0),
              {{.at = 10, .what = "a#4", .began = true, .wake = 1000},
               {.at = 20, .what = "b#5", .wake = 1000},
               {.at = 30, .what = "c#6", .wake = 1000},
               {.at = 40, .what = "d#7", .wake = 1000},
               {.at = 5000, .kind = Kind::Timer, .send = {"a#4", "b#5", "c#6"}, .wake = 6000},
               {.at = 6000,
                .kind = Kind::Timer,
                .send = {"d#7"},
                .ended = NotificationBurst{.held = 4, .shown = 4}}})},
        {"a newer one of a waiting key takes its place and its texts; untagged ids wait apart",
         then(full_at(0), {{.at = 10, .what = "tag:t#4", .began = true, .wake = 1000},
                           {.at = 10, .what = "id:5#5", .wake = 1000},
                           {.at = 20, .what = "tag:t#6", .wake = 1000},
                           {.at = 20, .what = "id:7#7", .wake = 1000},
                           {.at = 30, .what = "tag:t#8", .wake = 1000},
                           {.at = 1000,
                            .kind = Kind::Timer,
                            .send = {"tag:t#8", "id:5#5", "id:7#7"},
                            .wake = 1030},
                           {.at = 1030,
                            .kind = Kind::Timer,
                            .ended = NotificationBurst{.held = 5, .shown = 3, .replaced = 2}}})},
        {"one the page closes while it waits is dropped; closing one already replaced, or one "
         "already sent, changes nothing",
         then(full_at(0),
              {{.at = 10, .what = "t#4", .began = true, .wake = 1000},
               {.at = 10, .what = "t#5", .wake = 1000},
               {.at = 11, .kind = Kind::Close, .what = "t#4"},
               {.at = 11, .kind = Kind::Close, .what = "p#1"},
               {.at = 20, .what = "u#6", .wake = 1000},
               {.at = 21, .kind = Kind::Close, .what = "u#6", .closed = true},
               {.at = 1000, .kind = Kind::Timer, .send = {"t#5"}, .wake = 1020},
               {.at = 1020,
                .kind = Kind::Timer,
                .ended = NotificationBurst{.held = 3, .shown = 1, .replaced = 1, .closed = 1}}})},
        {"beyond four waiting, the oldest waiting one is dropped",
         then(full_at(0),
              {{.at = 10, .what = "a#4", .began = true, .wake = 1000},
               {.at = 10, .what = "b#5", .wake = 1000},
               {.at = 10, .what = "c#6", .wake = 1000},
               {.at = 10, .what = "d#7", .wake = 1000},
               {.at = 10, .what = "e#8", .dropped = {"a#4"}, .wake = 1000},
               {.at = 1000, .kind = Kind::Timer, .send = {"b#5", "c#6", "d#7"}, .wake = 2000},
               {.at = 2000,
                .kind = Kind::Timer,
                .send = {"e#8"},
                .ended = NotificationBurst{.held = 5, .shown = 4, .dropped = 1}}})},
        {"a burst ends only after a whole window without waiting; the next one is told again",
         then(full_at(0), {{.at = 500, .what = "a#4", .began = true, .wake = 1000},
                           {.at = 1000, .kind = Kind::Timer, .send = {"a#4"}, .wake = 1500},
                           {.at = 1200, .what = "b#5", .send = {"b#5"}, .wake = 1500},
                           {.at = 1300, .what = "c#6", .send = {"c#6"}, .wake = 1500},
                           {.at = 1400, .what = "d#7", .wake = 2000},
                           {.at = 2000, .kind = Kind::Timer, .send = {"d#7"}, .wake = 2400},
                           {.at = 3500,
                            .what = "e#8",
                            .send = {"e#8"},
                            .ended = NotificationBurst{.held = 2, .shown = 2}},
                           {.at = 3500, .what = "f#9", .send = {"f#9"}},
                           {.at = 3500, .what = "g#10", .send = {"g#10"}},
                           {.at = 3500, .what = "h#11", .began = true, .wake = 4500}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NotificationPace pace(kLimits);
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const Event& e = c.events[i];
            SCOPED_TRACE("event " + std::to_string(i) + " at " + std::to_string(e.at) + " " +
                         e.what);
            if (e.kind == Kind::Close) {
                const auto n = named(e.what);
                EXPECT_EQ(pace.close(n.key, n.id), e.closed);
                continue;
            }
            const auto step = e.kind == Kind::Offer ? pace.offer(named(e.what), at(e.at))
                                                    : pace.timer_fired(at(e.at));
            EXPECT_EQ(titles(step.send), e.send);
            EXPECT_EQ(titles(step.dropped), e.dropped);
            EXPECT_EQ(step.burst_began, e.began);
            EXPECT_EQ(step.burst_ended, e.ended);
            EXPECT_EQ(step.wake_at, e.wake ? std::optional(at(*e.wake)) : std::nullopt);
        }
    }
}

TEST(NotificationPace, TellsWhetherAKeyWaits) {
    NotificationPace pace(kLimits);
    for (const auto& e : full_at(0)) pace.offer(named(e.what), at(0));
    EXPECT_FALSE(pace.waiting("p")) << "sent, not waiting";
    pace.offer(named("t#4"), at(1));
    EXPECT_TRUE(pace.waiting("t"));
    pace.timer_fired(at(1000));
    EXPECT_FALSE(pace.waiting("t"));
}

// A page that notifies in waves for a minute, a few tags and many untagged ones, with the timer
// kept as asked: no window ever holds more than the limit, the last of each key that was neither
// closed nor dropped reaches the desktop, and the bursts add up.
TEST(NotificationPace, AMinuteOfWavesKeepsTheLimitAndDeliversTheLatestOfEachKey) {
    NotificationPace pace(kLimits);
    std::vector<int> sent_at;
    std::map<std::string, std::string> latest;  // key -> the last one offered
    std::map<std::string, std::string> last_sent;
    int began = 0, ended = 0;
    NotificationBurst total;
    std::optional<int> wake;
    auto take = [&](const NotificationPace::Step& step, int now) {
        for (const auto& n : step.send) {
            sent_at.push_back(now);
            last_sent[n.key] = n.text.title;
        }
        for (const auto& n : step.dropped) latest.erase(n.key);
        began += step.burst_began;
        if (step.burst_ended) {
            ++ended;
            const auto& b = *step.burst_ended;
            EXPECT_EQ(b.held, b.shown + b.replaced + b.closed + b.dropped) << now;
            total.held += b.held;
        }
        wake = step.wake_at ? std::optional(static_cast<int>(
                                  std::chrono::duration_cast<std::chrono::milliseconds>(
                                      step.wake_at->time_since_epoch())
                                      .count()))
                            : std::nullopt;
    };
    int id = 0;
    for (int now = 0; now < 60'000; now += 50) {
        if (wake && *wake <= now) take(pace.timer_fired(at(now)), now);
        // A wave of 12 every 5 s in the first 40 s: tags t0..t2 and untagged ones.
        if (now % 5000 == 0 && now < 40'000) {
            for (int i = 0; i < 12; ++i) {
                ++id;
                const std::string key =
                    i % 3 == 0 ? "tag:t" + std::to_string(i % 9) : "id:" + std::to_string(id);
                const std::string what = key + "#" + std::to_string(id);
                latest[key] = what;
                take(pace.offer(named(what), at(now)), now);
            }
        }
    }
    EXPECT_FALSE(wake) << "nothing waits at the end";
    EXPECT_EQ(began, ended);
    EXPECT_GE(began, 1);
    EXPECT_GT(total.held, 0u);
    for (std::size_t i = kLimits.per_window; i < sent_at.size(); ++i) {
        EXPECT_GE(sent_at[i] - sent_at[i - kLimits.per_window], 1000) << "send " << i;
    }
    for (const auto& [key, what] : latest) {
        EXPECT_EQ(last_sent[key], what) << key;
    }
}

}  // namespace
}  // namespace webshell
