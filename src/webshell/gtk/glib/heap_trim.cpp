#include "webshell/gtk/glib/heap_trim.hpp"

#include <glib.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace webshell::gtk {

void trim_heap_after_startup() {
    static bool scheduled = false;
    if (scheduled) return;
    scheduled = true;
#ifdef __GLIBC__
    // Icon scaling, PNG encoding and the first page's set-up free a few MB in the middle of the
    // heap, which glibc keeps resident until they are reused; the first load is the end of that.
    g_timeout_add_seconds(
        1,
        [](gpointer) -> gboolean {
            malloc_trim(0);
            return G_SOURCE_REMOVE;
        },
        nullptr);
#endif
}

}  // namespace webshell::gtk
