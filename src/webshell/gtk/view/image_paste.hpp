// Images pasted from the clipboard into the pages the program names (webshell/clipboard.hpp).
// WebKitGTK dispatches a page's paste event with no data when the clipboard holds an image. In
// such a page, a script in a world of its own holds that event back and asks for the image; the
// shell reads it from the clipboard without waiting on its owner, and the script dispatches the
// paste event again, on the element the user pasted into, with the image as one "image/png"
// file. Unless the page cancels it, the engine's own paste follows, so editable content still
// gets its picture. A paste with text, a page the program does not name, and every frame get the
// engine's paste alone.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "webshell/clipboard.hpp"
#include "webshell/gtk/glib/glib_raii.hpp"

namespace webshell::gtk {

// Main thread only.
class ImagePaste {
  public:
    // own_scheme: the scheme of the shell's own pages. The policy outlives this.
    ImagePaste(WebKitWebView* view, std::string window_label, const ImagePastePolicy* policy,
               std::string own_scheme);
    ~ImagePaste();
    ImagePaste(const ImagePaste&) = delete;
    ImagePaste& operator=(const ImagePaste&) = delete;

  private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer self);
    bool admits(std::string_view address) const;

    WebKitWebView* view_;
    GObjectPtr<WebKitUserContentManager> manager_;
    std::string window_label_;
    const ImagePastePolicy* policy_;
    std::string own_scheme_;
    SignalConnections signals_;
};

}  // namespace webshell::gtk
