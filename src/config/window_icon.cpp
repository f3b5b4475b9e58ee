#include "config/window_icon.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace dorvan {
namespace {

constexpr int kDesignSize = 512;
constexpr int kMinSize = 16;
constexpr int kMaxSize = 1024;

struct Rgb {
    int r;
    int g;
    int b;
};
constexpr Rgb kBlue{0x01, 0x76, 0xD3};
constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};

// Shapes are laid out on the 512 grid; other sizes scale them.
struct Circle {
    double cx;
    double cy;
    double r;
};
struct Base {
    double left;
    double top;
    double right;
    double bottom;
    double corner_radius;  // lower corners only
};

// Three lobes, the middle one largest, on a flat base. Together they span x 60..453 and
// y 118..395: 393 by 277, centred on the canvas. The end lobes are centred on the base's top
// edge and touch its sides there, so its square upper corners lie on their outline.
constexpr std::array<Circle, 3> kLobes{{
    {134.0, 300.0, 74.0},
    {240.0, 218.0, 100.0},
    {360.0, 300.0, 93.0},
}};
constexpr Base kBase{60.0, 300.0, 453.0, 395.0, 24.0};
// Width in design pixels of the fillet that softens the notches where lobes cross.
constexpr double kFillet = 10.0;

// Supersampling grid for pixels the outline passes through.
constexpr int kSamples = 8;
// A pixel whose centre is this far (in pixels) from the outline lies wholly on one side.
constexpr double kHalfDiagonal = 0.7072;

double circle_distance(const Circle& c, double x, double y) {
    const double dx = x - c.cx;
    const double dy = y - c.cy;
    return std::sqrt(dx * dx + dy * dy) - c.r;
}

double base_distance(const Base& b, double x, double y) {
    const double half_w = (b.right - b.left) / 2;
    const double half_h = (b.bottom - b.top) / 2;
    const double centre_y = b.top + half_h;
    const double radius = y > centre_y ? b.corner_radius : 0.0;
    const double qx = std::abs(x - (b.left + half_w)) - (half_w - radius);
    const double qy = std::abs(y - centre_y) - (half_h - radius);
    const double ox = std::max(qx, 0.0);
    const double oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

// Polynomial smooth minimum: equals the plain minimum unless the two are within k. Its
// gradient is a convex mix of theirs, so it never changes faster than distance does.
double smooth_min(double a, double b, double k) {
    const double h = std::max(k - std::abs(a - b), 0.0) / k;
    return std::min(a, b) - h * h * k / 4;
}

// Negative inside the cloud, in design pixels. Outside it is the distance to the outline (or
// close to it); inside it can understate the depth where shapes overlap, so it only ever
// tells which side a point is on and how far it is at least.
double cloud_distance(double x, double y) {
    double lobes = circle_distance(kLobes[0], x, y);
    for (std::size_t i = 1; i < kLobes.size(); ++i)
        lobes = smooth_min(lobes, circle_distance(kLobes[i], x, y), kFillet);
    return std::min(lobes, base_distance(kBase, x, y));
}

constexpr int kAllSamples = kSamples * kSamples;

// Samples (of kAllSamples) inside the cloud for a pixel the outline crosses. Counting point
// samples rather than using the distance directly keeps the seams between overlapping shapes
// solid at small sizes.
int covered_samples(int col, int row, double design_per_pixel) {
    int inside = 0;
    for (int sy = 0; sy < kSamples; ++sy) {
        const double y = (row + (sy + 0.5) / kSamples) * design_per_pixel;
        for (int sx = 0; sx < kSamples; ++sx) {
            const double x = (col + (sx + 0.5) / kSamples) * design_per_pixel;
            if (cloud_distance(x, y) < 0) ++inside;
        }
    }
    return inside;
}

std::uint8_t blend(int from, int to, int covered) {
    return static_cast<std::uint8_t>(
        (from * (kAllSamples - covered) + to * covered + kAllSamples / 2) / kAllSamples);
}

void paint(std::uint8_t* pixel, int covered) {
    pixel[0] = blend(kBlue.r, kWhite.r, covered);
    pixel[1] = blend(kBlue.g, kWhite.g, covered);
    pixel[2] = blend(kBlue.b, kWhite.b, covered);
    pixel[3] = 0xFF;
}

}  // namespace

webshell::Image make_window_icon() {
    return make_window_icon(kDesignSize);
}

webshell::Image make_window_icon(int size) {
    size = std::clamp(size, kMinSize, kMaxSize);
    webshell::Image image;
    image.width = size;
    image.height = size;
    image.rgba.resize(static_cast<std::size_t>(size) * size * 4);

    const double design_per_pixel = static_cast<double>(kDesignSize) / size;
    for (int row = 0; row < size; ++row) {
        std::uint8_t* line = image.rgba.data() + static_cast<std::size_t>(row) * size * 4;
        const double y = (row + 0.5) * design_per_pixel;
        int col = 0;
        while (col < size) {
            const double distance =
                cloud_distance((col + 0.5) * design_per_pixel, y) / design_per_pixel;
            if (std::abs(distance) < kHalfDiagonal) {
                paint(line + col * 4, covered_samples(col, row, design_per_pixel));
                ++col;
                continue;
            }
            // The distance changes no faster than position, so the pixels up to this far along
            // are on the same side: paint them solid without looking again.
            const int run =
                std::min(size - col, 1 + static_cast<int>(std::abs(distance) - kHalfDiagonal));
            const int covered = distance < 0 ? kAllSamples : 0;
            for (int i = 0; i < run; ++i) paint(line + (col + i) * 4, covered);
            col += run;
        }
    }
    return image;
}

}  // namespace dorvan
