// The reference for start-up and memory: one GTK 3 window with one WebKitGTK web view, the
// same size as the program's main window, loading one address.
//
//   bare_window URL [CERTIFICATE.pem HOST...]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 2) return 2;
    WebKitWebContext* context = webkit_web_context_get_default();
    // As the test build does: the certificate is accepted for the hosts named.
    GTlsCertificate* cert = argc > 2 ? g_tls_certificate_new_from_file(argv[2], nullptr) : nullptr;
    for (int i = 3; cert != nullptr && i < argc; ++i) {
        webkit_web_context_allow_tls_certificate_for_host(context, cert, argv[i]);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare");
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    if (cert != nullptr) g_object_unref(cert);
    return 0;
}
