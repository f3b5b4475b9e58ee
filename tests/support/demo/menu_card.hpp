// A drop-down menu drawn as a panel shows it: a white card with a thin frame, one row for each
// label and a thin line for each separator.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drawing_ptr.hpp"

namespace dorvan::demo {

// A label, or no value for a separator.
using MenuEntry = std::optional<std::string>;

class MenuCard {
  public:
    MenuCard(PangoContext* context, const std::vector<MenuEntry>& entries);

    int width() const { return width_; }
    int height() const { return height_; }
    void draw(cairo_t* cr, int x, int y) const;

  private:
    std::vector<LayoutPtr> rows_;  // null for a separator
    int width_ = 0;
    int height_ = 0;
};

}  // namespace dorvan::demo
