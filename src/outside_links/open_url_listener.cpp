/*
 * Takes an address out of a page's event and passes it to the system's handler. The payload is
 * parsed, its "url" member read and its prefix checked before the shell sees anything, and a
 * failure at any of these steps ends in the same refusal.
 */
#include "outside_links/open_url_listener.hpp"

#include "webshell/common/json_members.hpp"
#include "webshell/log.hpp"

namespace dorvan {

bool openable_outside(std::string_view address) {
    for (std::string_view prefix : {"https://", "http://", "mailto:", "tel:"}) {
        if (address.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

std::optional<std::string> openable_address(std::string_view payload) {
    const auto members = webshell::object_members(payload);
    if (!members) return std::nullopt;
    auto url = webshell::string_member(*members, "url");
    if (!url) return std::nullopt;
    std::string address = url->text();
    if (!openable_outside(address)) return std::nullopt;
    return address;
}

void on_open_url(const webshell::ShellHandle& shell, const webshell::PageEvent& event) {
    auto address = openable_address(event.payload);
    if (!address) {
        // Only the payload's size is logged, not its text.
        webshell::log::debug(
            "an address to open was refused: not an https, http, mailto or tel "
            "address (" +
            std::to_string(event.payload.size()) + " bytes)");
        return;
    }
    auto failed = shell->open_with_default_handler(*address);
    // The shell tells drops itself, a bounded number of times however many there are.
    if (webshell::open_was_dropped(failed)) return;
    webshell::log::warn_if_failed(
        "cannot open " + webshell::log::loggable_address(*address) + " with the system's handler",
        failed);
}

}  // namespace dorvan
