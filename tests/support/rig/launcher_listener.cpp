/*
 * Starts the launcher listener program through start_recorder and reads the lines it recorded back
 * as JSON; a failed start gives nullptr, and the process belongs to the returned object.
 */
#include "support/rig/launcher_listener.hpp"

#include <nlohmann/json.hpp>

#include "support/build_paths.hpp"
#include "support/rig/recorder_process.hpp"

namespace dorvan::test {

std::unique_ptr<LauncherListener> LauncherListener::start(const Desktop& desktop) {
    auto process = start_recorder(desktop, {build_paths::launcher_listener()}, "launcher listener");
    if (!process) return nullptr;
    return std::unique_ptr<LauncherListener>(new LauncherListener(std::move(process)));
}

std::vector<nlohmann::json> LauncherListener::updates() const {
    return recorded_lines(*process_);
}

}  // namespace dorvan::test
