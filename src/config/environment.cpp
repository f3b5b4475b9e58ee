/*
 * Reads environment variables and derives the configuration folder from them through a lookup the
 * caller supplies.
 */
#include "config/environment.hpp"

#include <cstdlib>

namespace dorvan {

std::optional<std::string> process_environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    // Copied because a later change to the environment may invalidate the pointer.
    return std::string(value);
}

std::filesystem::path config_home(const EnvironmentLookup& environment, const std::string& home) {
    // An empty value also falls back to `home`.
    if (auto value = environment("XDG_CONFIG_HOME"); value && value->starts_with('/')) {
        return *value;
    }
    return std::filesystem::path(home) / ".config";
}

}  // namespace dorvan
