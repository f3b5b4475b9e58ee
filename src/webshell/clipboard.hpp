// Images pasted from the clipboard into a page. WebKitGTK gives a page's paste event no data for
// an image on the clipboard; the shell reads the image itself and hands it to the page's paste
// event as a file, in the pages the program names.
#pragma once

#include <functional>
#include <string>

#include "webshell/page_access.hpp"

namespace webshell {

// The page the user pasted into: the top document of a window's web view.
struct PastingPage {
    std::string window_label;
    // Established by the shell from the document's own address, never from anything the page says.
    CallerOrigin page;
};

// Whether a paste of an image (and no text) in this page reaches its paste event as an
// "image/png" file. Asked once for every document the window's web view shows, on the main
// thread. Nothing set: no page gets one, and every paste is the engine's own.
using ImagePastePolicy = std::function<bool(const PastingPage&)>;

}  // namespace webshell
