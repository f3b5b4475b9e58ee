// The two user scripts of the page channel: the page interface object in the page's main world
// and its relay in a private script world. Names are random per run, so a page can neither
// reach the relay's world nor guess the DOM event types the two halves talk over.
#pragma once

#include <string>

namespace webshell::gtk {

// The global through which page scripts reach the shell.
inline constexpr const char* kPageInterfaceGlobal = "__DORVAN_SHELL__";

struct PageChannelScripts {
    std::string world;             // the private script world
    std::string handler;           // the script message handler, registered in that world only
    std::string interface_script;  // main world, top frame, document start
    std::string relay_script;      // private world, top frame, document start
    // Body for webkit_web_view_call_async_javascript_function in the private world, with the
    // arguments doc, event, payload (JSON text) and ids (JSON array text).
    std::string deliver_body;
};

PageChannelScripts make_page_channel_scripts();

}  // namespace webshell::gtk
