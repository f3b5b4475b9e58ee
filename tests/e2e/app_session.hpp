// One end-to-end session: a private desktop, the https test service and the real binary.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Declarations only: the tests that build report subsets include <nlohmann/json.hpp>.
#include <nlohmann/json_fwd.hpp>

#include "support/build_paths.hpp"
#include "support/rig/desktop.hpp"
#include "support/rig/process.hpp"
#include "support/rig/windows.hpp"
#include "support/service/test_service.hpp"
#include "support/wait/wait.hpp"

// The program under test (tests/e2e/CMakeLists.txt).
#define DORVAN_BINARY (::dorvan::build_paths::dorvan_binary())

namespace dorvan::test {

using namespace std::chrono_literals;

inline constexpr auto kStartTimeout = 60s;  // a cold web process on a loaded 2-core machine
inline constexpr auto kStepTimeout = 20s;

class AppSession : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The environment that points the binary at the test service.
    std::vector<std::string> app_environment(const std::vector<std::string>& extra = {}) const;
    std::unique_ptr<Process> launch(const std::vector<std::string>& extra_env = {}) const;
    // The binary with these options after its name (--hidden, --preferences).
    std::unique_ptr<Process> launch_with(const std::vector<std::string>& options,
                                         const std::vector<std::string>& extra_env = {}) const;
    // Launches the binary and waits for its window and the start page's load report.
    void start_app(const std::vector<std::string>& extra_env = {});
    // The main window as the window manager sees it, once it satisfies pred.
    std::optional<WindowInfo> main_window(const std::function<bool(const WindowInfo&)>& pred = {},
                                          std::chrono::milliseconds timeout = kStepTimeout) const;
    // Requests the service saw for this path on the service host.
    int count_requests(const std::string& path) const;
    // Reports match a subset when their fields include every key/value of it.
    // The first matching report, once one has come; nothing when none came in time.
    std::optional<nlohmann::json> wait_for_report(
        const nlohmann::json& subset, std::chrono::milliseconds timeout = kStepTimeout) const;
    // Whether at least `count` matching reports came in time.
    bool wait_for_report_count(const nlohmann::json& subset, std::size_t count,
                               std::chrono::milliseconds timeout = kStepTimeout) const;
    // The matching reports so far, in arrival order.
    std::vector<nlohmann::json> reports_matching(const nlohmann::json& subset) const;
    std::string origin() const { return service->origin(); }

    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<TestService> service;
    std::unique_ptr<Process> app;
    unsigned long window_id = 0;
};

// The certificate the test service presents and the binary trusts.
const TlsFiles& test_certificate();

// A page on the service that runs `script` after the reporter is in place.
Page scripted_page(const std::string& script, const std::string& head = {});

}  // namespace dorvan::test
