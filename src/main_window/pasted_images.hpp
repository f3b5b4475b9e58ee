// Which pages hear of an image pasted from the clipboard in their paste event.
#pragma once

#include <vector>

#include "webshell/clipboard.hpp"
#include "webshell/page_access.hpp"

namespace dorvan {

// The service's pages, as the access rules admit them in the window, over https: a chat there
// uploads what the user pastes. The shell's own waiting page and every other site get the
// engine's paste alone.
bool images_paste_into(const std::vector<webshell::PageAccessRule>& rules,
                       const webshell::PastingPage& page);

webshell::ImagePastePolicy image_paste_policy(std::vector<webshell::PageAccessRule> rules);

}  // namespace dorvan
