#pragma once

#include <string>

namespace dorvan::test {

// A self-contained single-page team workspace (HTML, CSS and script inline, nothing fetched),
// routed by the location hash: #/home, #/todohome, #/todoboard, #/calendar, #/notifications;
// anything else shows home. It defines window.dorvanChatAc() (opens the chat panel and reports
// {"type":"chat"}) and includes reporter_script().
//
// What it gives the desktop client to do: the to-do board exports CSV, XLSX and JSON through
// blob: download links and prints through window.open('') + document.write; the side bar and the
// meetings have outside links (https, mailto:, tel:); and it emits "dorvan-stats"
// {bell, todo} through window.__DORVAN_SHELL__ (when present) on load, when a to-do is marked
// done, when the notifications are opened, and when the simulated team changes the counts
// (every 20 s).
std::string demo_workspace_page();

}  // namespace dorvan::test
