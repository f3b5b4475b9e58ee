// Exports the page bridge has announced before clicking its own link to the Blob: which object
// address carries which file, so that the download it starts gets the page's name and answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace dorvan {

struct ExpectedExport {
    std::string name;  // as the page wished it
    std::uint64_t size = 0;
};

// Shared by the announcement listener (event worker) and the downloads (main thread).
class PendingExports {
  public:
    using Clock = std::chrono::steady_clock;
    // A download starts milliseconds after its announcement; one that never did is forgotten.
    // Once started, an export is kept until it ends, however long writing takes.
    static constexpr auto kTimeToStart = std::chrono::minutes(1);
    static constexpr std::size_t kMaxPending = 256;

    // False when the list is full of exports being written (none of which is ever dropped):
    // this one is then not remembered.
    bool expect(std::string address, ExpectedExport wanted, Clock::time_point now = Clock::now());
    // Whether this address is an announced export, not yet ended.
    bool expected(const std::string& address, Clock::time_point now = Clock::now()) const;
    // Marks an announced export of this address as being written; true only the first time.
    bool begin(const std::string& address, Clock::time_point now = Clock::now());
    // The export of this address, which is forgotten from then on.
    std::optional<ExpectedExport> take(const std::string& address,
                                       Clock::time_point now = Clock::now());

  private:
    struct Entry {
        ExpectedExport wanted;
        Clock::time_point since;
        bool started = false;
    };
    bool stale(const Entry& entry, Clock::time_point now) const {
        return !entry.started && now - entry.since > kTimeToStart;
    }
    void forget_stale(Clock::time_point now);

    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

}  // namespace dorvan
