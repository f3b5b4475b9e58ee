#include "support/rig/settings_portal.hpp"

#include <nlohmann/json.hpp>

#include "support/build_paths.hpp"
#include "support/rig/recorder_process.hpp"

namespace dorvan::test {

std::unique_ptr<SettingsPortal> SettingsPortal::start(const Desktop& desktop,
                                                      const SettingsPortalOptions& options) {
    std::vector<std::string> argv = {build_paths::settings_portal(), "--value", options.value,
                                     "--delay-ms", std::to_string(options.delay_ms)};
    if (options.read_only) argv.push_back("--read-only");
    auto process = start_recorder(desktop, std::move(argv), "settings portal");
    if (!process) return nullptr;
    return std::unique_ptr<SettingsPortal>(new SettingsPortal(desktop, std::move(process)));
}

bool SettingsPortal::call(const std::string& method, std::vector<std::string> args) {
    std::vector<std::string> argv = {"gdbus",
                                     "call",
                                     "--session",
                                     "--dest",
                                     "org.freedesktop.portal.Desktop",
                                     "--object-path",
                                     "/org/freedesktop/portal/desktop",
                                     "--method",
                                     "com.dorvan.test.SettingsPortal." + method};
    argv.insert(argv.end(), args.begin(), args.end());
    // The tool's output is dropped; only whether the run gave a result counts.
    return desktop_.run_tool(std::move(argv)).has_value();
}

bool SettingsPortal::set(const std::string& value) {
    // gdbus parses arguments as GVariant text, where angle brackets make a variant: "uint32 1"
    // goes out as "<uint32 1>".
    return call("Set", {"<" + value + ">"});
}

bool SettingsPortal::emit(const std::string& name_space, const std::string& key,
                          const std::string& value) {
    // The names are quoted but not escaped, so they must contain no single quote or backslash.
    return call("Emit", {"'" + name_space + "'", "'" + key + "'", "<" + value + ">"});
}

std::vector<std::string> SettingsPortal::reads() const {
    std::vector<std::string> methods;
    for (const auto& line : recorded_lines(*process_)) {
        if (line.contains("read")) methods.push_back(line["read"]);
    }
    return methods;
}

}  // namespace dorvan::test
