// RGBA images as GdkPixbufs.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "webshell/gtk/glib/glib_raii.hpp"
#include "webshell/image.hpp"

namespace webshell::gtk {

// A copy of the pixels; null when the image's size and bytes disagree.
GObjectPtr<GdkPixbuf> pixbuf_from(const Image& image);

}  // namespace webshell::gtk
