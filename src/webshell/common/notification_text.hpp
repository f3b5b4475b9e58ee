// A page's notification texts, cut to what a desktop shows. A page can put megabytes into a
// title or body; each copy the shell keeps and each call on the session bus would carry them
// all. Texts are cut the moment a notification arrives, so only the short copies are kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace webshell {

struct NotificationText {
    std::string title;
    std::string body;
};

// At most max_chars characters of text, always valid UTF-8: a text that is longer ends in "…"
// in its last place, and each ill-formed byte sequence is one character, U+FFFD. Reads no more
// of text than it keeps.
std::string cut_text(std::string_view text, std::size_t max_chars);

}  // namespace webshell
