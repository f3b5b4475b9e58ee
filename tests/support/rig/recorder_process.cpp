/*
 * Starts a recorder and turns its captured stdout into JSON values. Both steps read the whole
 * output from the beginning, so recorded_lines can be called repeatedly while the recorder runs
 * and returns earlier records again.
 */
#include "support/rig/recorder_process.hpp"

#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/wait/wait.hpp"

namespace dorvan::test {

std::unique_ptr<Process> start_recorder(const Desktop& desktop, std::vector<std::string> argv,
                                        const char* what) {
    auto process = desktop.launch(std::move(argv));
    if (!process) return nullptr;
    const bool ready = wait_until(
        [&] {
            // An early exit also ends the wait, and the check below then tells it from success.
            return !process->running() ||
                   process->stdout_text().find("ready\n") != std::string::npos;
        },
        std::chrono::seconds(20));
    if (!ready || !process->running()) {
        std::fprintf(stderr, "the test %s did not come up: %s\n", what,
                     process->stderr_text().c_str());
        return nullptr;
    }
    return process;
}

std::vector<nlohmann::json> recorded_lines(const Process& recorder) {
    std::vector<nlohmann::json> out;
    std::istringstream lines(recorder.stdout_text());
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line.front() != '{') continue;
        // With exceptions off, a half-written line gives a discarded value, which is not an object
        // and is skipped.
        auto value = nlohmann::json::parse(line, nullptr, false);
        if (value.is_object()) out.push_back(std::move(value));
    }
    return out;
}

}  // namespace dorvan::test
