/*
 * Tracks announced exports by object address in a map guarded by one mutex. An entry is added by
 * expect, marked as started at most once by begin, and removed by take when the export ends. Until
 * it has started, an entry older than kTimeToStart counts as absent, even while it still sits in
 * the map.
 */
#include "saving/pending_exports.hpp"

namespace dorvan {

// The caller already holds mutex_: locking it here again would deadlock, since std::mutex is not
// recursive.
void PendingExports::forget_stale(Clock::time_point now) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        it = stale(it->second, now) ? entries_.erase(it) : std::next(it);
    }
}

bool PendingExports::expect(std::string address, ExpectedExport wanted, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    forget_stale(now);
    auto same = entries_.find(address);
    // An export being written keeps its entry until it ends.
    if (same != entries_.end() && same->second.started) return false;
    // A page announcing without ever clicking must not grow this without bound: the oldest
    // announcement not yet being written goes.
    if (entries_.size() >= kMaxPending && same == entries_.end()) {
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->second.started) continue;
            if (oldest == entries_.end() || it->second.since < oldest->second.since) oldest = it;
        }
        if (oldest == entries_.end()) return false;
        entries_.erase(oldest);
    }
    // Announcing an unstarted address again replaces its name and size and restarts its minute.
    entries_[std::move(address)] = Entry{std::move(wanted), now};
    return true;
}

bool PendingExports::expected(const std::string& address, Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(address);
    return it != entries_.end() && !stale(it->second, now);
}

bool PendingExports::begin(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(address);
    if (it == entries_.end() || stale(it->second, now) || it->second.started) return false;
    it->second.started = true;
    return true;
}

std::optional<ExpectedExport> PendingExports::take(const std::string& address,
                                                   Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(address);
    if (it == entries_.end()) return std::nullopt;
    // Moved out first, because erase destroys the entry. A stale one is erased too, though nothing
    // is returned for it.
    Entry entry = std::move(it->second);
    entries_.erase(it);
    if (stale(entry, now)) return std::nullopt;
    return std::move(entry.wanted);
}

}  // namespace dorvan
