// The page channel of one web view: installs the page interface object and its relay, decides
// and answers every call from the view's top-level document, and hands native events to the
// listeners that document registered.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/common/page_calls.hpp"
#include "webshell/event_bus.hpp"
#include "webshell/gtk/glib/glib_raii.hpp"
#include "webshell/gtk/view/page_channel_scripts.hpp"

namespace webshell::gtk {

// What the channels of every window share; owned by the application, outlives the windows.
struct PageChannelShared {
    PageChannelScripts scripts;
    std::string own_scheme;  // the scheme of the shell's own origin
    const std::vector<PageAccessRule>* rules = nullptr;
    EventBus* bus = nullptr;
    const PackageIdentity* identity = nullptr;
    // Main thread: whether a page of any window listens to this name now.
    std::function<bool(std::string_view name)> pages_listen;
};

// Main thread only.
class PageChannel {
  public:
    PageChannel(WebKitWebView* view, GtkWindow* window, std::string window_label,
                const PageChannelShared& shared);
    ~PageChannel();
    PageChannel(const PageChannel&) = delete;
    PageChannel& operator=(const PageChannel&) = delete;

    // Events for this window's label or for every window, in order: each document that listens
    // gets its share in one call (or a few, when payloads are large).
    void deliver(const std::vector<OutgoingPageEvent>& events);
    // The document is gone (replaced by a new one, or ended with its web process), and with it
    // every listener it had.
    void document_gone() { listeners_.clear(); }
    bool hears(std::string_view name) const { return listeners_.hears(name); }

  private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer self);

    WebKitWebView* view_;
    GObjectPtr<WebKitUserContentManager> manager_;
    const PageChannelShared& shared_;
    PageListeners listeners_;
    PageCallContext context_;
    SignalConnections signals_;
};

}  // namespace webshell::gtk
