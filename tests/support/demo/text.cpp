/*
 * Makes, measures and draws single-font Pango layouts, so that callers can size their picture from
 * the same layout they later paint.
 */
#include "text.hpp"

namespace dorvan::demo {

LayoutPtr text_layout(PangoContext* context, const std::string& text, int pixel_size) {
    LayoutPtr layout(pango_layout_new(context));
    // Glyphs the sans font lacks (the emoji) come from fontconfig's fallback, the colour emoji
    // font when it is installed.
    FontPtr font(pango_font_description_from_string("DejaVu Sans"));
    // An absolute size is in device units, so the text keeps its pixel height whatever the font
    // map's resolution.
    pango_font_description_set_absolute_size(font.get(), pixel_size * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout;
}

int text_width(PangoLayout* layout) {
    // Logical extents include the font's line spacing, unlike ink extents, which hug the visible
    // glyphs.
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    return logical.width;
}

int text_height(PangoLayout* layout) {
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    return logical.height;
}

void draw_text(cairo_t* cr, PangoLayout* layout, double x, double y, Rgb colour) {
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    // The point is the layout's top left corner, not its baseline.
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
}

}  // namespace dorvan::demo
