#include "config/window_icon.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace {

using Pixel = std::array<int, 4>;
constexpr Pixel kBlue{0x01, 0x76, 0xD3, 0xFF};
constexpr Pixel kWhite{0xFF, 0xFF, 0xFF, 0xFF};

Pixel pixel_at(const webshell::Image& image, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

struct Box {
    int left = 0;
    int top = 0;
    int right = -1;  // inclusive
    int bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

Box non_blue_box(const webshell::Image& image) {
    Box box{image.width, image.height, -1, -1};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (pixel_at(image, x, y) == kBlue) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

bool blue_within(const webshell::Image& image, int cx, int cy, int reach) {
    for (int y = std::max(cy - reach, 0); y <= std::min(cy + reach, image.height - 1); ++y)
        for (int x = std::max(cx - reach, 0); x <= std::min(cx + reach, image.width - 1); ++x)
            if (pixel_at(image, x, y) == kBlue) return true;
    return false;
}

// How far a channel value lies from blue towards white, 0..1.
double white_share(int value, int blue) {
    return double(value - blue) / (0xFF - blue);
}

void expect_cloud_on_blue(const webshell::Image& image, int size) {
    ASSERT_EQ(image.width, size);
    ASSERT_EQ(image.height, size);
    ASSERT_EQ(image.rgba.size(), std::size_t(size) * size * 4);

    int edge_blends = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Pixel p = pixel_at(image, x, y);
            ASSERT_EQ(p[3], 0xFF) << x << "," << y;
            if (p == kBlue || p == kWhite) continue;
            ++edge_blends;
            // Anti-aliasing mixes the two colours; every channel carries the same mix.
            const double red = white_share(p[0], kBlue[0]);
            ASSERT_GT(red, 0.0) << x << "," << y;
            ASSERT_LT(red, 1.0) << x << "," << y;
            ASSERT_NEAR(white_share(p[1], kBlue[1]), red, 0.02) << x << "," << y;
            ASSERT_NEAR(white_share(p[2], kBlue[2]), red, 0.03) << x << "," << y;
            // ...and only at the outline: overlapping shapes leave no faint seams inside.
            ASSERT_TRUE(blue_within(image, x, y, 2)) << x << "," << y;
        }
    }
    EXPECT_GT(edge_blends, size / 2);

    for (int i = 0; i < size; ++i) {
        ASSERT_EQ(pixel_at(image, i, 0), kBlue) << "top " << i;
        ASSERT_EQ(pixel_at(image, i, size - 1), kBlue) << "bottom " << i;
        ASSERT_EQ(pixel_at(image, 0, i), kBlue) << "left " << i;
        ASSERT_EQ(pixel_at(image, size - 1, i), kBlue) << "right " << i;
    }
    EXPECT_EQ(pixel_at(image, size / 2, size / 2), kWhite);

    // 393 by 277 at 512, scaled; edge pixels can add up to one pixel on each side.
    const double scale = size / 512.0;
    const double slack = 3 * scale + (size < 512 ? 2 : 0);
    const Box box = non_blue_box(image);
    EXPECT_NEAR(box.width(), 393 * scale, slack);
    EXPECT_NEAR(box.height(), 277 * scale, slack);
    const double centring = std::max(2 * scale, 1.0);
    EXPECT_NEAR((box.left + box.right + 1) / 2.0, size / 2.0, centring);
    EXPECT_NEAR((box.top + box.bottom + 1) / 2.0, size / 2.0, centring);
}

class WindowIconSize : public testing::TestWithParam<int> {};

TEST_P(WindowIconSize, IsACentredCloudOnBlue) {
    expect_cloud_on_blue(dorvan::make_window_icon(GetParam()), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowIconSize, testing::Values(16, 32, 48, 256, 1024));

TEST(WindowIcon, DefaultIsTheCloudAt512) {
    const webshell::Image icon = dorvan::make_window_icon();
    expect_cloud_on_blue(icon, 512);
    EXPECT_EQ(icon.rgba, dorvan::make_window_icon(512).rgba);
}

// A cloud rather than a blob: the base is flat and nearly as wide as the cloud, the top is
// narrow, and the outline has two notches where the three lobes meet.
TEST(WindowIcon, HasFlatBaseAndThreeLobes) {
    const webshell::Image icon = dorvan::make_window_icon();
    const Box box = non_blue_box(icon);

    auto white_run = [&](int y) {
        int run = 0;
        for (int x = box.left; x <= box.right; ++x) run += pixel_at(icon, x, y) == kWhite;
        return run;
    };
    EXPECT_GT(white_run(box.bottom - 2), box.width() * 9 / 10);
    EXPECT_LT(white_run(box.top + 2), box.width() / 4);

    auto top_of_column = [&](int x) {
        int y = box.top;
        while (pixel_at(icon, x, y) == kBlue) ++y;
        return y;
    };
    // The end lobes round the sides off: a few pixels in from either side the top edge is
    // already far higher than at the side itself.
    EXPECT_LT(top_of_column(box.left + 10), top_of_column(box.left) - 20);
    EXPECT_LT(top_of_column(box.right - 10), top_of_column(box.right) - 20);

    // Over a convex outline the top edge never sits below the chord of its neighbours; where
    // two lobes cross it does. Count the separate stretches where that happens.
    constexpr int kReach = 12;
    int notches = 0;
    bool in_notch = false;
    for (int x = box.left + kReach; x <= box.right - kReach; ++x) {
        const double chord = (top_of_column(x - kReach) + top_of_column(x + kReach)) / 2.0;
        const bool below_chord = top_of_column(x) > chord + 3;
        if (below_chord && !in_notch) ++notches;
        in_notch = below_chord;
    }
    EXPECT_EQ(notches, 2);
}

TEST(WindowIcon, ClampsSizesOutsideTheIconSet) {
    EXPECT_EQ(dorvan::make_window_icon(4).width, 16);
    EXPECT_EQ(dorvan::make_window_icon(4096).width, 1024);
}

}  // namespace
