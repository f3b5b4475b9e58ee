/*
 * Turns tightly packed RGBA bytes into a GdkPixbuf once their count fits the dimensions.
 */
#include "webshell/gtk/glib/pixbuf.hpp"

namespace webshell::gtk {

GObjectPtr<GdkPixbuf> pixbuf_from(const Image& image) {
    // A 3 by 2 image needs 3 * 2 * 4 = 24 bytes, in rows of 12.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        return nullptr;
    }
    GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
    return GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4));
}

}  // namespace webshell::gtk
