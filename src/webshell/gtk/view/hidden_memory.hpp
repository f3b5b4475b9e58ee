// Memory given back while every window of the program is hidden, as it is for most of a tray
// client's life: the free heap of the web processes and of the program itself. The pages stay
// loaded and keep running; nothing they hold is dropped.
#pragma once

#include <webkit2/webkit2.h>

#include <set>

namespace webshell::gtk {

class HiddenMemory {
  public:
    explicit HiddenMemory(WebKitWebContext* context);
    ~HiddenMemory();
    HiddenMemory(const HiddenMemory&) = delete;
    HiddenMemory& operator=(const HiddenMemory&) = delete;

    // Main thread. A toplevel of the program was shown or hidden.
    void window_shown(const void* window);
    void window_hidden(const void* window);

  private:
    static gboolean on_timer(gpointer self);
    void release();

    WebKitWebContext* context_;
    std::set<const void*> shown_;
    guint timer_ = 0;
};

}  // namespace webshell::gtk
