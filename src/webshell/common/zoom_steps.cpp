#include "webshell/common/zoom_steps.hpp"

#include <algorithm>
#include <cmath>

namespace webshell {

double stepped_zoom_level(double current, int direction) {
    // Within a hair of a level counts as that level: the engine may hand back 1.1 a bit off.
    if (direction > 0) {
        auto it = std::upper_bound(kZoomLevels.begin(), kZoomLevels.end(), current + 1e-6);
        return it == kZoomLevels.end() ? kZoomLevels.back() : *it;
    }
    if (direction < 0) {
        auto it = std::lower_bound(kZoomLevels.begin(), kZoomLevels.end(), current - 1e-6);
        return it == kZoomLevels.begin() ? kZoomLevels.front() : *(it - 1);
    }
    return 1.0;
}

double opening_zoom_level(double wished) {
    if (!std::isfinite(wished) || wished <= 0) return 1.0;
    return std::clamp(wished, kZoomLevels.front(), kZoomLevels.back());
}

}  // namespace webshell
