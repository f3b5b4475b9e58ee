// Draws the tray menu for scripts/demo: the labels as read over D-Bus on a menu card with a soft
// shadow, and a caption below it, written as a PNG. Needs no image converter's optional parts.
//
// Usage: dorvan-demo-menu-picture <labels file> <caption> <output.png>
// The labels file holds one label a line, "-" for a separator, in UTF-8.
#include <glib.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "drawing_ptr.hpp"
#include "menu_card.hpp"
#include "soft_shadow.hpp"
#include "text.hpp"

namespace {

using namespace dorvan::demo;

constexpr int kCaptionPixels = 11;
constexpr Rgb kBackground = rgb(0xEDEFF2);
constexpr Rgb kCaption = rgb(0x6B6B6B);
constexpr double kShadowSigma = 8;
constexpr double kShadowOpacity = 0.6;
constexpr int kShadowDrop = 6;
// Room for the shadow around the card, and for the caption under it.
constexpr int kSide = 44;
constexpr int kCaptionSide = 20;
constexpr int kAbove = 48;
constexpr int kBelowCard = 50;
constexpr int kBelowCaption = 10;

std::optional<std::vector<MenuEntry>> read_entries(const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "menu picture: cannot read " << path << "\n";
        return std::nullopt;
    }
    std::vector<MenuEntry> entries;
    std::string line;
    while (std::getline(in, line)) {
        if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) {
            std::cerr << "menu picture: line " << entries.size() + 1 << " is not UTF-8\n";
            return std::nullopt;
        }
        entries.push_back(line == "-" ? MenuEntry{} : MenuEntry{line});
    }
    if (entries.empty()) {
        std::cerr << "menu picture: " << path << " has no menu entries\n";
        return std::nullopt;
    }
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " <labels file> <caption> <output.png>\n";
        return 2;
    }
    const auto entries = read_entries(argv[1]);
    if (!entries) return 1;
    const std::string caption_text = argv[2];
    if (!g_utf8_validate(caption_text.data(), -1, nullptr)) {
        std::cerr << "menu picture: the caption is not UTF-8\n";
        return 1;
    }

    PangoContextPtr context(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    const MenuCard card(context.get(), *entries);
    const LayoutPtr caption = text_layout(context.get(), caption_text, kCaptionPixels);

    const int width =
        std::max(card.width() + 2 * kSide, text_width(caption.get()) + 2 * kCaptionSide);
    const int height =
        kAbove + card.height() + kBelowCard + text_height(caption.get()) + kBelowCaption;
    const SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    const CairoPtr cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), kBackground.r, kBackground.g, kBackground.b);
    cairo_paint(cr.get());

    const int card_x = (width - card.width()) / 2;
    paint_soft_shadow(cr.get(),
                      {static_cast<double>(card_x), static_cast<double>(kAbove + kShadowDrop),
                       static_cast<double>(card.width()), static_cast<double>(card.height())},
                      kShadowSigma, kShadowOpacity);
    card.draw(cr.get(), card_x, kAbove);
    draw_text(cr.get(), caption.get(), (width - text_width(caption.get())) / 2,
              kAbove + card.height() + kBelowCard, kCaption);

    cairo_surface_flush(surface.get());
    const cairo_status_t status = cairo_surface_write_to_png(surface.get(), argv[3]);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::cerr << "menu picture: cannot write " << argv[3] << ": "
                  << cairo_status_to_string(status) << "\n";
        return 1;
    }
    return 0;
}
