// The process environment as the program reads it, and the user's folders that follow from it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace dorvan {

// Gives the value of one environment variable, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment, as an EnvironmentLookup.
std::optional<std::string> process_environment(const char* name);

// The user's configuration folder: $XDG_CONFIG_HOME when it is absolute (a relative one is
// invalid by the XDG rules and ignored), else `home`/.config.
std::filesystem::path config_home(const EnvironmentLookup& environment, const std::string& home);

}  // namespace dorvan
