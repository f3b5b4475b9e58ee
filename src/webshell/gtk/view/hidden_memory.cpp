#include "webshell/gtk/view/hidden_memory.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "webshell/gtk/view/web_process_messages.hpp"
#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

// Long enough that a window closed and opened again at once costs nothing.
constexpr guint kFirstReleaseSeconds = 10;
// The pages keep running while hidden (counts, notifications), and what they free piles up
// again; a trim of a heap with little to give takes a few milliseconds.
constexpr guint kReleaseEverySeconds = 300;

}  // namespace

HiddenMemory::HiddenMemory(WebKitWebContext* context) : context_(context) {}

HiddenMemory::~HiddenMemory() {
    if (timer_ != 0) g_source_remove(timer_);
}

void HiddenMemory::window_shown(const void* window) {
    shown_.insert(window);
    if (timer_ != 0) {
        g_source_remove(timer_);
        timer_ = 0;
    }
}

void HiddenMemory::window_hidden(const void* window) {
    shown_.erase(window);
    if (!shown_.empty() || timer_ != 0) return;
    timer_ = g_timeout_add_seconds(kFirstReleaseSeconds, on_timer, this);
}

gboolean HiddenMemory::on_timer(gpointer data) {
    auto* self = static_cast<HiddenMemory*>(data);
    self->release();
    self->timer_ = g_timeout_add_seconds(kReleaseEverySeconds, on_timer, self);
    return G_SOURCE_REMOVE;
}

void HiddenMemory::release() {
    // Each web process trims its own heap (web_process_extension.cpp).
    webkit_web_context_send_message_to_all_extensions(
        context_, webkit_user_message_new(kReleaseMemoryMessage, nullptr));
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    log::debug("no window is shown: free heap handed back");
}

}  // namespace webshell::gtk
