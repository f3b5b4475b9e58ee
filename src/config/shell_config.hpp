// The fixed configuration record: identity, the one window, page settings.
#pragma once

#include <string_view>

#include "config/service_origin.hpp"
#include "webshell/app_context.hpp"
#include "webshell/result.hpp"

namespace dorvan {

inline constexpr std::string_view kProductName = "Dorvan Desktop";
inline constexpr std::string_view kVersion = "1.1.0";
inline constexpr std::string_view kBundleIdentifier = "com.dorvan.desktop";
inline constexpr std::string_view kPackageName = "dorvan-desktop";
inline constexpr std::string_view kMainWindowLabel = "main";

// Fails when the version is no semantic version or the start address no absolute URL.
webshell::Result<webshell::ShellConfig> build_shell_config(std::string_view version_text,
                                                           std::string_view start_address);

webshell::Result<webshell::ShellConfig> build_shell_config(const ServiceOrigin& service);

}  // namespace dorvan
