// Navigations of a window's top document, and loads of it that failed, as the program decides on
// them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "webshell/page_access.hpp"

namespace webshell {

// A navigation in a window's web view (a link, a form, a script, a server's redirect, the
// shell's own loads), asked about before anything is requested. The verdict is for the window's
// top document: a frame's own navigations load whatever it is. New windows are not asked about.
struct NavigationRequest {
    std::string window_label;
    std::string address;
    // Whose content the address is (content_origin); nothing for about:, data: and the like.
    std::optional<CallerOrigin> target;
    // The top document the window shows, as last committed; nothing before the first.
    std::optional<CallerOrigin> top_document;
    // A click, a key or a form submission started it, in any frame of the page.
    bool user_action = false;
    // A server's answer to a navigation already under way sent it here.
    bool redirect = false;
    // The frames below the top document that the user pressed a key or button in since it was
    // committed. A frame of another site can move the top document only after that, and
    // nothing says whether a navigation is the top document's own or such a frame's.
    std::vector<CallerOrigin> touched_frames;
};
enum class NavigationVerdict {
    Load,         // in the window
    OpenOutside,  // with the system's handler for its scheme, not in the window
    Drop,
};
// Called on the main thread. Nothing set loads every navigation.
using NavigationPolicy = std::function<NavigationVerdict(const NavigationRequest&)>;

// A page that could not be loaded as a window's top document.
struct FailedLoad {
    std::string window_label;
    std::string address;
    // Whose content the address is (content_origin).
    std::optional<CallerOrigin> target;
    // It failed for want of a connection (none, name not found, refused, reset, timed out), not
    // for a certificate, a cancellation or the like. An HTTP error status is no failure at all.
    bool network = false;
    // The program or the user started the load (the start address, a reload, the waiting
    // page's return, a click or key of the user's), or a server redirected one of those; not a
    // page's own script or one of its frames.
    bool started_here = false;
    // The window's start address.
    std::string start_address;
};
// Whether the window shows the shell's waiting page in its place, which goes back to the start
// address once the service answers; otherwise the web view shows its error page. Called on the
// main thread; nothing set: never.
using FailedLoadPolicy = std::function<bool(const FailedLoad&)>;

}  // namespace webshell
