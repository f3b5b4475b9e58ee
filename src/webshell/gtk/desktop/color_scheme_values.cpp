/*
 * Turns the portal's D-Bus values into a DesktopScheme. Each reader checks the outer type, takes
 * the inner value out and leaves the number to scheme_of(), so a value of another shape gives
 * nothing.
 */
#include "webshell/gtk/desktop/color_scheme_values.hpp"

#include "webshell/gtk/glib/glib_raii.hpp"

namespace webshell::gtk {
namespace {

std::optional<DesktopScheme> scheme_of(GVariant* value) {
    // Calling g_variant_get_uint32 on another type would log a critical message and return 0,
    // which would pass for NoPreference.
    if (value == nullptr || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
        return std::nullopt;
    }
    switch (g_variant_get_uint32(value)) {
        case 0:
            return DesktopScheme::NoPreference;
        case 1:
            return DesktopScheme::Dark;
        case 2:
            return DesktopScheme::Light;
        default:
            return std::nullopt;
    }
}

// The variant inside a (v) answer.
GVariantPtr answer_value(GVariant* answer) {
    if (answer == nullptr || !g_variant_is_of_type(answer, G_VARIANT_TYPE("(v)"))) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(answer, "(v)", &value);
    return GVariantPtr(value);
}

}  // namespace

const char* name_of(DesktopScheme scheme) {
    switch (scheme) {
        case DesktopScheme::Dark:
            return "dark";
        case DesktopScheme::Light:
            return "light";
        case DesktopScheme::NoPreference:
            return "no preference";
    }
    return "?";
}

std::optional<DesktopScheme> read_read_one_answer(GVariant* answer) {
    const GVariantPtr value = answer_value(answer);
    return scheme_of(value.get());
}

std::optional<DesktopScheme> read_read_answer(GVariant* answer) {
    GVariantPtr value = answer_value(answer);
    // For a variant holding a variant holding 1, answer_value() leaves a variant holding 1, and
    // this step leaves the 1, which is Dark. With a single wrapping it is skipped.
    if (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT)) {
        value.reset(g_variant_get_variant(value.get()));
    }
    return scheme_of(value.get());
}

std::optional<DesktopScheme> read_setting_changed(GVariant* parameters) {
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) {
        return std::nullopt;
    }
    const gchar* name_space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // The & strings point into parameters and are not freed; the value is a new reference, which
    // owned releases on each return.
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    const GVariantPtr owned(value);
    if (g_strcmp0(name_space, kAppearanceNamespace) != 0 || g_strcmp0(key, kColorSchemeKey) != 0) {
        return std::nullopt;
    }
    return scheme_of(owned.get());
}

}  // namespace webshell::gtk
