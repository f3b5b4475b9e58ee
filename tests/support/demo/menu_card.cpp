/*
 * Lays out a menu once and can then draw it at any position. The constructor turns each label into
 * a text layout and adds up the card's size, keeping a null row for a separator. Drawing walks the
 * same rows from the top, and both passes take their heights from row_height, so the rows fill
 * exactly the height that was measured.
 */
#include "menu_card.hpp"

#include <algorithm>
#include <cmath>

#include "text.hpp"

namespace dorvan::demo {
namespace {

constexpr int kFontPixels = 18;
constexpr int kMinInnerWidth = 420;  // a label wider than this widens the card
constexpr int kLabelHeight = 40;
// Odd, so that the one-pixel line has seven pixels above and below it: 15 / 2 is 7 in draw.
constexpr int kSeparatorHeight = 15;
constexpr int kTextInset = 22;
constexpr int kSeparatorInset = 14;
constexpr int kPadding = 8;  // above the first row and below the last
constexpr int kFrame = 1;
constexpr Rgb kText = rgb(0x1F1F1F);
constexpr Rgb kSeparator = rgb(0xE2E2E2);
constexpr Rgb kFrameColour = rgb(0xCFCFCF);

int row_height(const LayoutPtr& row) {
    return row ? kLabelHeight : kSeparatorHeight;
}

}  // namespace

MenuCard::MenuCard(PangoContext* context, const std::vector<MenuEntry>& entries) {
    int inner_width = kMinInnerWidth;
    int inner_height = 2 * kPadding;
    for (const MenuEntry& entry : entries) {
        LayoutPtr row = entry ? text_layout(context, *entry, kFontPixels) : nullptr;
        // A 400-pixel label needs 400 + 44 = 444, more than the minimum of 420, so the card
        // becomes 446 wide with its frame.
        if (row) inner_width = std::max(inner_width, text_width(row.get()) + 2 * kTextInset);
        inner_height += row_height(row);
        rows_.push_back(std::move(row));
    }
    width_ = inner_width + 2 * kFrame;
    height_ = inner_height + 2 * kFrame;
}

void MenuCard::draw(cairo_t* cr, int x, int y) const {
    cairo_save(cr);
    // The whole card is filled in the frame colour, then the white fill leaves a one-pixel border.
    cairo_rectangle(cr, x, y, width_, height_);
    cairo_set_source_rgb(cr, kFrameColour.r, kFrameColour.g, kFrameColour.b);
    cairo_fill(cr);
    cairo_rectangle(cr, x + kFrame, y + kFrame, width_ - 2 * kFrame, height_ - 2 * kFrame);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);

    int top = y + kFrame + kPadding;
    for (const LayoutPtr& row : rows_) {
        if (row) {
            // Centres the text in its row; a 21-pixel text starts 9.5 below the top, which is
            // rounded to a whole pixel when drawn.
            const double text_top = top + (kLabelHeight - text_height(row.get())) / 2.0;
            draw_text(cr, row.get(), x + kFrame + kTextInset, std::round(text_top), kText);
        } else {
            // One pixel high, on whole pixels so that it stays crisp.
            cairo_rectangle(cr, x + kFrame + kSeparatorInset, top + kSeparatorHeight / 2,
                            width_ - 2 * (kFrame + kSeparatorInset), 1);
            cairo_set_source_rgb(cr, kSeparator.r, kSeparator.g, kSeparator.b);
            cairo_fill(cr);
        }
        top += row_height(row);
    }
    cairo_restore(cr);
}

}  // namespace dorvan::demo
