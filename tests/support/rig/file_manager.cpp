/*
 * Runs a helper program that stands in for the desktop's file manager and turns its standard
 * output into a list of calls. The output is parsed anew on each request, so the process object
 * must stay alive even after stop().
 */
#include "support/rig/file_manager.hpp"

#include <cstdio>
#include <sstream>

#include "support/build_paths.hpp"
#include "support/rig/arg_log.hpp"
#include "support/rig/recorder_process.hpp"
#include "support/wait/wait.hpp"

namespace dorvan::test {

std::unique_ptr<RecordingFileManager> RecordingFileManager::start(const Desktop& desktop) {
    auto process = start_recorder(desktop, {build_paths::file_manager()}, "file manager");
    if (!process) return nullptr;
    return std::unique_ptr<RecordingFileManager>(
        new RecordingFileManager(desktop, std::move(process)));
}

std::vector<ShowItemsCall> RecordingFileManager::show_items_calls() const {
    std::vector<ShowItemsCall> calls;
    std::istringstream lines(process_->stdout_text());
    std::string line;
    while (std::getline(lines, line)) {
        const auto space = line.find(' ');
        if (space == std::string::npos) continue;  // "ready"
        auto args = decode_arg_line(std::string_view(line).substr(space + 1));
        if (!args || args->empty()) continue;
        std::string startup_id = std::move(args->front());
        args->erase(args->begin());
        calls.push_back({std::chrono::milliseconds(std::stoll(line.substr(0, space))),
                         std::move(*args), std::move(startup_id)});
    }
    return calls;
}

// Waits until the bus reports that the name has no owner. A failed tool run yields nothing, which
// differs from the expected text and leads to another try.
bool RecordingFileManager::stop() {
    process_->terminate();
    return wait_until(
        [&] {
            return desktop_.run_tool(
                       {"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                        "--object-path", "/org/freedesktop/DBus", "--method",
                        "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.FileManager1"}) ==
                   "(false,)\n";
        },
        std::chrono::seconds(10));
}

}  // namespace dorvan::test
