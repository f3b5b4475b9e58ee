#include "webshell/common/open_limit.hpp"

#include <algorithm>
#include <functional>
#include <string_view>

namespace webshell {

OpenLimit::Decision OpenLimit::decide(std::string_view address, Clock::time_point now) {
    Decision decision;
    // A run that went quiet before this call ends here, even when its timer is late: a new
    // drop starts a new run with a warning of its own.
    const std::optional<std::size_t> ended = run_after(now).ended;
    const std::uint64_t key = std::hash<std::string_view>{}(address);
    if (repeated(key, now)) {
        decision.verdict = OpenVerdict::Repeated;
    } else if (take_token(now)) {
        recent_.emplace_back(key, now);
    } else {
        decision.verdict = OpenVerdict::TooMany;
    }
    if (decision.verdict != OpenVerdict::Open) {
        decision.first_drop = dropped_in_run_ == 0;
        ++dropped_in_run_;
        last_drop_ = now;
    }
    decision.run = run_after(now);
    decision.run.ended = ended;
    return decision;
}

OpenLimit::DropRun OpenLimit::settle(Clock::time_point now) {
    return run_after(now);
}

OpenLimit::DropRun OpenLimit::run_after(Clock::time_point now) {
    DropRun run;
    if (dropped_in_run_ == 0) return run;
    if (now - last_drop_ >= limits_.quiet_ends_run) {
        run.ended = std::exchange(dropped_in_run_, 0);
        return run;
    }
    run.settle_at = last_drop_ + limits_.quiet_ends_run;
    return run;
}

bool OpenLimit::repeated(std::uint64_t key, Clock::time_point now) {
    std::erase_if(recent_, [&](const auto& r) { return now - r.second >= limits_.repeat_window; });
    return std::any_of(recent_.begin(), recent_.end(),
                       [&](const auto& r) { return r.first == key; });
}

bool OpenLimit::take_token(Clock::time_point now) {
    const Clock::time_point from = std::max(full_at_, now);
    // At least one token is left while the bucket fills within burst - 1 paces.
    if (from - now > (limits_.burst - 1) * limits_.pace) return false;
    full_at_ = from + limits_.pace;
    return true;
}

}  // namespace webshell
