// Owning pointers for the cairo and pango values the menu picture makes, with the program's own
// GLib kit.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>

#include "webshell/gtk/glib/glib_raii.hpp"

namespace dorvan::demo {

using webshell::gtk::FreeWith;

using SurfacePtr = std::unique_ptr<cairo_surface_t, FreeWith<cairo_surface_destroy>>;
using CairoPtr = std::unique_ptr<cairo_t, FreeWith<cairo_destroy>>;
using PangoContextPtr = webshell::gtk::GObjectPtr<PangoContext>;
using LayoutPtr = webshell::gtk::GObjectPtr<PangoLayout>;
using FontPtr = std::unique_ptr<PangoFontDescription, FreeWith<pango_font_description_free>>;

}  // namespace dorvan::demo
