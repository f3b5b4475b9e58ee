#include "webshell/gtk/view/clipboard_image.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

#include "webshell/gtk/glib/glib_raii.hpp"

namespace webshell::gtk {
namespace {

// The loader is fed this much at a time: once it knows the size of a too large image, it gets
// no more of it.
constexpr gsize kPiece = 16 * 1024;

struct Size {
    std::uint64_t max_pixels = 0;
    int width = 0;
    int height = 0;
    bool too_large() const {
        return width > 0 && height > 0 &&
               static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > max_pixels;
    }
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* size = static_cast<Size*>(data);
    size->width = width;
    size->height = height;
    // Asked for no pixels at all, the PNG loader stops before it allocates them.
    if (size->too_large()) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

bool loader_reads(const std::string& mime_type) {
    GSList* formats = gdk_pixbuf_get_formats();
    bool found = false;
    for (GSList* f = formats; f != nullptr && !found; f = f->next) {
        GStrvPtr types(gdk_pixbuf_format_get_mime_types(static_cast<GdkPixbufFormat*>(f->data)));
        for (gchar** t = types.get(); t != nullptr && *t != nullptr && !found; ++t) {
            found = mime_type == *t;
        }
    }
    g_slist_free(formats);
    return found;
}

}  // namespace

std::string image_target(const std::vector<std::string>& offered) {
    if (std::find(offered.begin(), offered.end(), "image/png") != offered.end()) return "image/png";
    for (const auto& type : offered) {
        if (type.rfind("image/", 0) == 0 && loader_reads(type)) return type;
    }
    return {};
}

ClipboardImage png_from_clipboard(std::string_view mime_type, GBytes* bytes,
                                  std::uint64_t max_pixels) {
    GErrorPtr error;
    GObjectPtr<GdkPixbufLoader> loader(
        gdk_pixbuf_loader_new_with_mime_type(std::string(mime_type).c_str(), into(error)));
    if (!loader) return NotAnImage{message_of(error)};
    Size size{max_pixels};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &size);

    gsize length = 0;
    const auto* data = static_cast<const guchar*>(g_bytes_get_data(bytes, &length));
    bool written = true;
    for (gsize at = 0; at < length && written && !size.too_large(); at += kPiece) {
        written = gdk_pixbuf_loader_write(loader.get(), data + at, std::min(kPiece, length - at),
                                          into(error)) != FALSE;
    }
    // Closed on every path: a loader left open complains when it goes. Its error after a refusal
    // or a failed write says nothing new.
    GErrorPtr close_error;
    const bool closed = gdk_pixbuf_loader_close(loader.get(), into(close_error)) != FALSE;
    if (size.too_large()) return ImageTooLarge{size.width, size.height};
    if (!written) return NotAnImage{message_of(error)};
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // the loader's
    if (!closed || pixbuf == nullptr) return NotAnImage{message_of(close_error, "no image")};

    gchar* buffer = nullptr;
    gsize buffer_size = 0;
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &buffer_size, "png", into(error), nullptr)) {
        return NotAnImage{message_of(error)};
    }
    const GCharPtr owned(buffer);
    return PastedPng{std::string(buffer, buffer_size), gdk_pixbuf_get_width(pixbuf),
                     gdk_pixbuf_get_height(pixbuf)};
}

}  // namespace webshell::gtk
