/*
 * Holds announced exports in a map by address until they are claimed or go stale. `expect` stores
 * one, `begin` marks it as started and `take` removes it and hands over what was wanted. Those
 * three lock `mutex_`; `forget_stale` takes no lock itself and runs under its caller's.
 */
#include "bridge/pending_exports.hpp"

#include <algorithm>

namespace dorvan {

void PendingExports::forget_stale(Clock::time_point now) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        // `erase` gives the next iterator, so the loop does not step on from an erased entry.
        it = stale(it->second, now) ? entries_.erase(it) : std::next(it);
    }
}

void PendingExports::expect(std::string address, ExpectedExport wanted, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Stale entries go first, so that they don't cost a live one its place.
    forget_stale(now);
    // A page announcing without ever clicking must not grow this without bound.
    if (entries_.size() >= kMaxPending && entries_.find(address) == entries_.end()) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(), [](auto& a, auto& b) {
            return a.second.since < b.second.since;
        });
        entries_.erase(oldest);
    }
    // A repeated address replaces its entry whole, with a new time.
    entries_[std::move(address)] = Entry{std::move(wanted), now};
}

bool PendingExports::begin(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(address);
    if (it == entries_.end() || stale(it->second, now)) return false;
    it->second.started = true;
    return true;
}

std::optional<ExpectedExport> PendingExports::take(const std::string& address,
                                                   Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(address);
    if (it == entries_.end()) return std::nullopt;
    Entry entry = std::move(it->second);
    // Erased before the staleness check, so a late call clears the entry too.
    entries_.erase(it);
    if (stale(entry, now)) return std::nullopt;
    return std::move(entry.wanted);
}

}  // namespace dorvan
