// The desktop portal's settings on a test desktop (settings_portal_stand_in.cpp): the desktop's
// colour scheme as the program reads and follows it. Desktops have none unless a test starts one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/rig/desktop.hpp"
#include "support/rig/process.hpp"

namespace dorvan::test {

struct SettingsPortalOptions {
    // What reads of color-scheme answer, as GVariant text: "uint32 1" is dark.
    std::string value = "uint32 0";
    // Only Read, as portals before ReadOne.
    bool read_only = false;
    int delay_ms = 0;
};

class SettingsPortal {
  public:
    // Starts it and waits until it owns its bus name; nullptr, with a message on stderr, if it
    // does not come up.
    static std::unique_ptr<SettingsPortal> start(const Desktop& desktop,
                                                 const SettingsPortalOptions& options = {});

    // Holds a new color-scheme value (GVariant text) and announces it with SettingChanged.
    bool set(const std::string& value);
    // Sends one SettingChanged as given, from the portal's name, and holds nothing.
    bool emit(const std::string& name_space, const std::string& key, const std::string& value);
    // The methods of the reads it answered so far, oldest first.
    std::vector<std::string> reads() const;

  private:
    SettingsPortal(const Desktop& desktop, std::unique_ptr<Process> process)
        : desktop_(desktop), process_(std::move(process)) {}
    bool call(const std::string& method, std::vector<std::string> args);

    const Desktop& desktop_;
    std::unique_ptr<Process> process_;
};

}  // namespace dorvan::test
