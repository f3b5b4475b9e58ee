// The soft shadow a card casts: its rectangle blurred with a Gaussian.
#pragma once

#include <cairo.h>

namespace dorvan::demo {

struct Box {
    double x, y, width, height;
};

// Darkens the surface under `cr` by at most `opacity` where the shadow of `box` falls.
void paint_soft_shadow(cairo_t* cr, Box box, double sigma, double opacity);

}  // namespace dorvan::demo
