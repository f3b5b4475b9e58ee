// What an event bus sent to the pages, recorded from the bus's worker thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "webshell/event_bus.hpp"

namespace dorvan::test {

struct PageLog {
    std::mutex mutex;
    std::vector<std::string> entries;  // "<window label or *> <name> <payload>"
    std::vector<std::uint64_t> numbers;
    webshell::PageSink sink() {
        return [this](webshell::OutgoingPageEvent e) {
            std::lock_guard lock(mutex);
            const auto& label = e.window_label;
            entries.push_back((label ? *label + " " : "* ") + e.event.name + " " +
                              e.event.payload.str());
            numbers.push_back(e.number);
        };
    }
    std::vector<std::string> get() {
        std::lock_guard lock(mutex);
        return entries;
    }
};

}  // namespace dorvan::test
