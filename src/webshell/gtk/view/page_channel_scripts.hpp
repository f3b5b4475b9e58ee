// The two user scripts of the page channel (page_interface.js and page_relay.js, compiled in):
// the page interface object in the page's main world and its relay in a private script world.
// Their names are random per run, so a page can neither reach the relay's world nor guess the
// DOM event types the two halves talk over.
#pragma once

#include <string>
#include <string_view>

#include "webshell/shell_config.hpp"

namespace webshell::gtk {

// The scripts as compiled in, with their placeholders.
std::string_view page_interface_script();
std::string_view page_relay_script();

struct PageChannelScripts {
    std::string world;             // the private script world
    std::string handler;           // the script message handler, registered in that world only
    std::string interface_script;  // main world, top frame, document start
    std::string relay_script;      // private world, top frame, document start
    // Body for webkit_web_view_call_async_javascript_function in the private world, with the
    // arguments doc and events (the JSON array text of the events).
    std::string deliver_body;
};

// The scripts for this run: names.page_global for the interface object, names.relay_prefix
// before every random name.
PageChannelScripts make_page_channel_scripts(const ShellNames& names);

}  // namespace webshell::gtk
