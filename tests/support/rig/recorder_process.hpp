// Recording stand-ins for desktop services, started on a test desktop: each prints "ready" once it
// is in place, then one JSON object a line for what it records.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "support/rig/desktop.hpp"
#include "support/rig/process.hpp"

namespace dorvan::test {

// Starts it and waits for "ready"; nullptr, with a message on stderr naming `what`, if it does
// not come up.
std::unique_ptr<Process> start_recorder(const Desktop& desktop, std::vector<std::string> argv,
                                        const char* what);

// The JSON lines it printed so far, in order ("ready" and anything else left out).
std::vector<nlohmann::json> recorded_lines(const Process& recorder);

}  // namespace dorvan::test
