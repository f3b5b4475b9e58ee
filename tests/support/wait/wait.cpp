/*
 * Polls a predicate against a steady-clock deadline, asking before it looks at the time, so a zero
 * timeout still gets one try and the last sleep is cut to what remains.
 */
#include "support/wait/wait.hpp"

#include <algorithm>
#include <thread>

namespace dorvan::test {

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (pred()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(step, deadline - now));
    }
}

}  // namespace dorvan::test
