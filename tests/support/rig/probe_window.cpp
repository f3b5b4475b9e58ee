// A small real X client for the rig's own tests: one GTK window with a known title, size and
// minimum size. It reports what happens to it on stdout, one event per line.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

gboolean on_key(GtkWidget* window, GdkEventKey* event, gpointer) {
    const bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
    if (ctrl && (event->keyval == GDK_KEY_w || event->keyval == GDK_KEY_W)) {
        // Like a close request that only hides: the window stays, withdrawn.
        std::printf("key ctrl+w\n");
        gtk_widget_hide(window);
        return TRUE;
    }
    return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) {
    std::printf("delete\n");
    gtk_main_quit();
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    g_set_prgname("rig-probe");
    gtk_init(&argc, &argv);
    const char* title = argc > 1 ? argv[1] : "Rig Probe";

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    GdkGeometry geometry{};
    geometry.min_width = 320;
    geometry.min_height = 240;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(window), gtk_label_new(title));
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), nullptr);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
    gtk_widget_show_all(window);
    std::printf("shown\n");
    gtk_main();
    return 0;
}
