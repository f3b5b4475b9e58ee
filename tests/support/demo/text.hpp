// One line of plain text in the picture's sans font.
#pragma once

#include <string>

#include "drawing_ptr.hpp"

namespace dorvan::demo {

struct Rgb {
    double r, g, b;
};
constexpr Rgb rgb(unsigned hex) {
    return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0};
}

// The text is set as it is, never parsed as markup, so labels show exactly what was read.
LayoutPtr text_layout(PangoContext* context, const std::string& text, int pixel_size);

int text_width(PangoLayout* layout);
int text_height(PangoLayout* layout);

void draw_text(cairo_t* cr, PangoLayout* layout, double x, double y, Rgb colour);

}  // namespace dorvan::demo
