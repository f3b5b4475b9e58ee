/*
 * Joins the user's chosen scheme with the desktop's and applies the resulting variant. Portal
 * reports set desktop_ and user choices set chosen_; both then go through show(), which works out
 * the variant again and passes it on only when it changed.
 */
#include "webshell/gtk/view/color_scheme_follower.hpp"

#include <string>

#include "webshell/log.hpp"

namespace webshell::gtk {
namespace {

// An explicit choice wins: Dark on a light desktop gives Variant::Dark. An empty desktop equals
// neither scheme and falls through to Variant::Desktop.
Variant variant_for(ColorScheme chosen, std::optional<DesktopScheme> desktop) {
    switch (chosen) {
        case ColorScheme::Dark:
            return Variant::Dark;
        case ColorScheme::Light:
            return Variant::Light;
        case ColorScheme::System:
            break;
    }
    if (desktop == DesktopScheme::Dark) return Variant::Dark;
    if (desktop == DesktopScheme::Light) return Variant::Light;
    return Variant::Desktop;
}

const char* name_of(Variant variant) {
    switch (variant) {
        case Variant::Dark:
            return "dark";
        case Variant::Light:
            return "light";
        case Variant::Desktop:
            return "the desktop's GTK theme";
    }
    return "?";
}

}  // namespace

void ColorSchemeFollower::start(GDBusConnection* bus, ColorScheme chosen) {
    chosen_ = chosen;
    // Under a fixed choice a later report is only stored, since the variant stays the same.
    portal_.attach(bus, [this](DesktopScheme scheme) {
        desktop_ = scheme;
        show();
    });
    if (chosen_ == ColorScheme::System) {
        desktop_ = portal_.read_now(kPortalStartWait);
    } else {
        // Known already when the user chooses System later on.
        portal_.read_later();
    }
    show();
}

void ColorSchemeFollower::choose(ColorScheme chosen) {
    chosen_ = chosen;
    show();
    // The portal's value as it is now; a change it announced meanwhile is already here.
    if (chosen_ == ColorScheme::System) portal_.read_later();
}

void ColorSchemeFollower::show() {
    const Variant variant = variant_for(chosen_, desktop_);
    // shown_ starts empty, which equals no variant, so the first call always applies one.
    if (shown_ == variant) return;
    shown_ = variant;
    log::debug(std::string("the look: ") + name_of(variant));
    variant_.show(variant);
}

}  // namespace webshell::gtk
