// RGBA images as GdkPixbufs.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "webshell/app_context.hpp"
#include "webshell/gtk/gobject_ptr.hpp"

namespace webshell::gtk {

// A copy of the pixels; null when the image's size and bytes disagree.
GObjectPtr<GdkPixbuf> pixbuf_from(const Image& image);

}  // namespace webshell::gtk
