// Owning pointers for the cairo and pango values the menu picture makes.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>

namespace dorvan::demo {

template <auto release>
struct Release {
    template <class T>
    void operator()(T* value) const {
        if (value != nullptr) release(value);
    }
};

using SurfacePtr = std::unique_ptr<cairo_surface_t, Release<cairo_surface_destroy>>;
using CairoPtr = std::unique_ptr<cairo_t, Release<cairo_destroy>>;
using PangoContextPtr = std::unique_ptr<PangoContext, Release<g_object_unref>>;
using LayoutPtr = std::unique_ptr<PangoLayout, Release<g_object_unref>>;
using FontPtr = std::unique_ptr<PangoFontDescription, Release<pango_font_description_free>>;

}  // namespace dorvan::demo
