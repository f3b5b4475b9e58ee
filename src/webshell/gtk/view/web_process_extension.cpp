// Loaded by WebKit into every web process of the program. glibc's allocator keeps what a page
// frees inside its heap (on a busy board, well over half of the web process's private memory),
// and only the process itself can hand it back; it does so when the program asks, while no
// window shows the page.
#include <glib.h>
#include <gmodule.h>
#include <webkit2/webkit-web-extension.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "webshell/gtk/view/web_process_messages.hpp"

namespace {

gboolean on_message(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), webshell::gtk::kReleaseMemoryMessage) !=
        0) {
        return FALSE;
    }
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), nullptr);
}
