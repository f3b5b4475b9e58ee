/*
 * Paints a blurred rectangle as a black layer whose strength varies by pixel. The blur is worked
 * out separately across and down the surface, the two are multiplied into an alpha mask of the
 * surface's size, and the mask is painted through the caller's context. The box is therefore in
 * surface pixels, and the target must be an image surface.
 */
#include "soft_shadow.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include "drawing_ptr.hpp"

namespace dorvan::demo {
namespace {

// A blurred rectangle is the product of two blurred intervals, and a blurred interval has a
// closed form: no convolution over the pixels is needed.
std::vector<double> blurred_interval(int size, double from, double to, double sigma) {
    std::vector<double> coverage(static_cast<std::size_t>(size));
    const double scale = 1.0 / (sigma * std::sqrt(2.0));
    for (int i = 0; i < size; ++i) {
        // Coverage is sampled at the middle of the pixel.
        const double centre = i + 0.5;
        // Near 1 deep inside a wide interval, 0.5 right at an edge, and falling to 0 outside. At a
        // corner of a large box the product is 0.25, stored as 64 in the mask.
        coverage[static_cast<std::size_t>(i)] =
            0.5 * (std::erf((to - centre) * scale) - std::erf((from - centre) * scale));
    }
    return coverage;
}

}  // namespace

void paint_soft_shadow(cairo_t* cr, Box box, double sigma, double opacity) {
    cairo_surface_t* target = cairo_get_target(cr);
    const int width = cairo_image_surface_get_width(target);
    const int height = cairo_image_surface_get_height(target);
    const auto across = blurred_interval(width, box.x, box.x + box.width, sigma);
    const auto down = blurred_interval(height, box.y, box.y + box.height, sigma);

    SurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
    cairo_surface_flush(mask.get());
    unsigned char* data = cairo_image_surface_get_data(mask.get());
    const int stride = cairo_image_surface_get_stride(mask.get());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double alpha =
                down[static_cast<std::size_t>(y)] * across[static_cast<std::size_t>(x)];
            data[y * stride + x] = static_cast<std::uint8_t>(std::lround(alpha * 255.0));
        }
    }
    // Cairo must be told that the pixels were written directly, before it uses the surface as a
    // mask.
    cairo_surface_mark_dirty(mask.get());

    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, opacity);
    cairo_mask_surface(cr, mask.get(), 0, 0);
    cairo_restore(cr);
}

}  // namespace dorvan::demo
