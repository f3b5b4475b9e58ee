// The zoom levels the user steps through with the zoom keys and the wheel, as browsers have them.
#pragma once

#include <array>

namespace webshell {

inline constexpr std::array<double, 15> kZoomLevels = {0.3, 0.5,  0.67, 0.8, 0.9, 1.0, 1.1, 1.25,
                                                       1.5, 1.75, 2.0,  2.5, 3.0, 4.0, 5.0};

// The next level in (direction > 0) or out (< 0) from `current`, which need not be one of the
// levels; at an end, that end. Direction 0 resets to 1.0.
double stepped_zoom_level(double current, int direction);

// The level a window opens at when asked for `wished`: as it is within the levels' range,
// clamped to it outside, and 1.0 when it is not finite or not above zero.
double opening_zoom_level(double wished);

}  // namespace webshell
