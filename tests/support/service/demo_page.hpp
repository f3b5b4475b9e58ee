#pragma once

#include <string>

namespace dorvan::test {

// A self-contained single-page team workspace (HTML, CSS and script inline, nothing fetched),
// routed by the location hash: #/home, #/todohome, #/todoboard, #/calendar, #/notifications;
// anything else shows home. It defines window.dorvanChatAc() (opens the chat panel and reports
// {"type":"chat"}) and includes reporter_script().
std::string demo_workspace_page();

}  // namespace dorvan::test
