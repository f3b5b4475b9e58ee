// A program that owns the desktop's CLIPBOARD, as a screenshot tool or an editor does after a
// copy, until it is ended. It prints "owned" once it holds the clipboard.
//
//   clipboard_owner image WIDTH HEIGHT      an image (test_image.hpp), offered in every format
//                                           GdkPixbuf writes, as GTK programs offer one
//   clipboard_owner text TEXT               text
//   clipboard_owner text+image TEXT W H     both, as a browser offers a copied picture
//   clipboard_owner silent-image            says it holds an image, and never hands it over
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/clipboard/test_image.hpp"

namespace {

GdkPixbuf* test_image(int width, int height) {
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const dorvan::test::Rgb p = dorvan::test::test_image_pixel(x, y);
            guchar* at = pixels + y * stride + x * 3;
            at[0] = p.r;
            at[1] = p.g;
            at[2] = p.b;
        }
    }
    return image;
}

struct Offer {
    std::string text;
    GdkPixbuf* image = nullptr;
    bool silent = false;
};

void hand_over(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
    const auto* offer = static_cast<const Offer*>(data);
    // An owner that hangs: its main loop never runs again, so nothing it holds is handed over.
    if (offer->silent) {
        for (;;) pause();
    }
    if (info == 1) {
        gtk_selection_data_set_text(selection, offer->text.c_str(), -1);
    } else {
        gtk_selection_data_set_pixbuf(selection, offer->image);
    }
}

void set_with_data(GtkClipboard* clipboard, Offer* offer, bool text, bool image) {
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    if (text) gtk_target_list_add_text_targets(list, 1);
    if (image) gtk_target_list_add_image_targets(list, 2, TRUE);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), hand_over, nullptr,
                                offer);
    gtk_target_table_free(targets, count);
    gtk_target_list_unref(list);
}

int usage() {
    std::fprintf(stderr,
                 "usage: clipboard_owner image W H | text TEXT | text+image TEXT W H | "
                 "silent-image\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    gtk_init(&argc, &argv);
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    static Offer offer;
    if (mode == "image" && argc == 4) {
        gtk_clipboard_set_image(clipboard, test_image(std::atoi(argv[2]), std::atoi(argv[3])));
    } else if (mode == "text" && argc == 3) {
        gtk_clipboard_set_text(clipboard, argv[2], -1);
    } else if (mode == "text+image" && argc == 5) {
        offer.text = argv[2];
        offer.image = test_image(std::atoi(argv[3]), std::atoi(argv[4]));
        set_with_data(clipboard, &offer, true, true);
    } else if (mode == "silent-image" && argc == 2) {
        offer.silent = true;
        set_with_data(clipboard, &offer, false, true);
    } else {
        return usage();
    }
    std::printf("owned\n");
    gtk_main();
    return 0;
}
