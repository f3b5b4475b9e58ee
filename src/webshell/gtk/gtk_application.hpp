// The GTK 3 + WebKitGTK backend's entry: creates the application from the registrations and
// the context.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "webshell/app_context.hpp"
#include "webshell/application.hpp"
#include "webshell/result.hpp"

namespace webshell::gtk {

struct LaunchOptions {
    // The command line, the program's name first (--hidden, --preferences, GApplication's own).
    std::vector<std::string> arguments;
    // Test builds: a PEM certificate accepted for the hosts it names, and for servers whose
    // certificate chains to it.
    std::string trusted_certificate_file;
    // Test builds: make creation fail, as it would without a display.
    bool fail_creation = false;
};

Result<std::unique_ptr<Application>> create_application(Builder builder, AppContext context,
                                                        const LaunchOptions& options);

}  // namespace webshell::gtk
