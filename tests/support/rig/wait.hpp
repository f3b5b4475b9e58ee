#pragma once

#include <chrono>
#include <functional>

namespace dorvan::test {

// Polls `pred` about every 50 ms until it returns true or `timeout` passes. It is asked once more
// at the deadline, so a slow machine still gets a last look.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

}  // namespace dorvan::test
