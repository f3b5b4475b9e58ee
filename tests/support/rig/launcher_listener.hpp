// A listener on a test desktop's session bus that records the launcher entry updates docks and
// task managers would show (launcher_listener_recorder.cpp). Desktops have none unless a test
// starts one.
#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "support/rig/desktop.hpp"
#include "support/rig/process.hpp"

namespace dorvan::test {

class LauncherListener {
  public:
    static std::unique_ptr<LauncherListener> start(const Desktop& desktop);
    // Every Update signal so far, oldest first: app_uri, path and the properties it carried.
    std::vector<nlohmann::json> updates() const;

  private:
    explicit LauncherListener(std::unique_ptr<Process> process) : process_(std::move(process)) {}
    std::unique_ptr<Process> process_;
};

}  // namespace dorvan::test
