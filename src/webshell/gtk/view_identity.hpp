// What a web view's downloads are decided on: which window it belongs to and which top
// document it last committed. Kept on the view itself, since downloads name only their view.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace webshell::gtk {

struct ViewIdentity {
    std::string window_label;
    std::optional<std::string> top_document;
};

void set_view_identity(WebKitWebView* view, std::string window_label);
// The address of the document the view's main frame has just committed.
void note_committed_document(WebKitWebView* view, const char* address);
// Null for a view the shell did not make.
const ViewIdentity* view_identity(WebKitWebView* view);

}  // namespace webshell::gtk
