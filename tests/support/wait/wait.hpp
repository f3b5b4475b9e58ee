#pragma once

#include <chrono>
#include <functional>

namespace dorvan::test {

// Polls `pred` every `step` until it returns true or `timeout` passes. It is asked once more at
// the deadline, so a slow machine still gets a last look. Waits that can be woken (a condition
// variable, a readable pipe) should be; this is for state nothing announces.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step = std::chrono::milliseconds(50));

}  // namespace dorvan::test
