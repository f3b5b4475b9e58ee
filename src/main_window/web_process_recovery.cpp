#include "main_window/web_process_recovery.hpp"

#include <map>
#include <memory>
#include <string>

namespace dorvan {

webshell::WebProcessEndPolicy web_process_end_policy() {
    // Called on the main thread only, so the windows' histories need no lock.
    auto ends = std::make_shared<std::map<std::string, WebProcessEnds>>();
    return [ends](const webshell::WebProcessEnd& end) {
        const WebProcessRecovery next =
            (*ends)[end.window_label].next(WebProcessEnds::Clock::now());
        if (next == WebProcessRecovery::ReloadPage) return webshell::WebProcessVerdict{next, {}};
        return webshell::WebProcessVerdict{
            next,
            "again within " + std::to_string(kReloadFailureWindow.count()) + " s of its reload"};
    };
}

}  // namespace dorvan
