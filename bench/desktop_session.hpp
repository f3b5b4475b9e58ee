// What the desktop benchmarks share: a private desktop with the https test service, the
// environment both sides of a ratio run in, and waiting for the pages' reports.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/rig/desktop.hpp"
#include "support/service/test_service.hpp"

namespace dorvan::bench {

// A private Xvfb desktop and the test service with a certificate made for this run. The
// certificate's folder is removed on destruction.
struct DesktopSession {
    std::filesystem::path cert_dir;
    dorvan::test::TlsFiles tls;
    std::unique_ptr<dorvan::test::TestService> service;
    std::unique_ptr<dorvan::test::Desktop> desktop;
    // The environment of the end-to-end tests: the service's origin and certificate, software
    // rendering.
    std::vector<std::string> env;

    static std::unique_ptr<DesktopSession> start();
    ~DesktopSession();
};

double wall_ms();

// How many reports of this type the service has received so far.
std::size_t count_reports(const dorvan::test::TestService& service, const std::string& type);

// The report of this type after the first `seen` ones, once it arrives.
std::optional<nlohmann::json> wait_for_new_report(const dorvan::test::TestService& service,
                                                  const std::string& type, std::size_t seen,
                                                  std::chrono::milliseconds timeout);

// Ends the program and every process it started, by pid.
void stop(std::unique_ptr<dorvan::test::Process> app);

}  // namespace dorvan::bench
