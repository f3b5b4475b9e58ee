// The fixed configuration record: identity, the one window, page settings.
#pragma once

#include <string_view>

#include "config/service_origin.hpp"
#include "webshell/result.hpp"
#include "webshell/shell_config.hpp"

namespace dorvan {

inline constexpr std::string_view kProductName = "Dorvan Desktop";
inline constexpr std::string_view kBundleIdentifier = "com.dorvan.desktop";
inline constexpr std::string_view kMainWindowLabel = "main";
// The shell's own origin, which serves the waiting page: dorvan://localhost/.
inline constexpr std::string_view kOwnScheme = "dorvan";

// Fails when the version is no semantic version or the start address no absolute URL.
webshell::Result<webshell::ShellConfig> build_shell_config(std::string_view version_text,
                                                           std::string_view start_address);

webshell::Result<webshell::ShellConfig> build_shell_config(const ServiceOrigin& service);

}  // namespace dorvan
