// Spell checking of text fields, with the dictionaries loaded only when they are first needed.
// Loading them is the costliest step of start-up otherwise: the Turkish hunspell dictionary alone
// takes about 290 ms and 35 MiB, while many runs spend their life in the tray without a keystroke.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "webshell/gtk/glib/glib_raii.hpp"

namespace webshell::gtk {

class DeferredSpellChecking {
  public:
    // languages: none, no spell checking at all.
    DeferredSpellChecking(WebKitWebContext* context, std::vector<std::string> languages);
    ~DeferredSpellChecking();
    DeferredSpellChecking(const DeferredSpellChecking&) = delete;
    DeferredSpellChecking& operator=(const DeferredSpellChecking&) = delete;

    // Main thread. Watches the view's frames until the user first focuses or types into a text
    // field, then loads the dictionaries once for every view of the context.
    void watch_view(WebKitWebView* view);
    // Main thread. Loads the dictionaries now; later calls do nothing.
    void load();

  private:
    struct Watch;
    static void on_field_used(WebKitUserContentManager*, JSCValue*, gpointer self);
    void stop_watching();

    WebKitWebContext* context_;
    std::vector<std::string> languages_;
    bool loaded_ = false;
    guint idle_ = 0;
    std::vector<Watch> watches_;
};

}  // namespace webshell::gtk
