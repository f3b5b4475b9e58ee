/*
 * Rebuilds the platform data entry by entry, leaving out startup tokens that fail the check.
 * names_token() picks the entries to examine and is_plausible_token() judges their value; entries
 * under other names are copied unexamined.
 */
#include "webshell/gtk/desktop/platform_data.hpp"

#include <string_view>

namespace webshell::gtk {
namespace {

bool names_token(GVariant* entry) {
    GVariantPtr key(g_variant_get_child_value(entry, 0));
    const std::string_view name = g_variant_get_string(key.get(), nullptr);
    return name == "desktop-startup-id" || name == "activation-token";
}

bool is_plausible_token(GVariant* entry) {
    // The value of an a{sv} entry is itself a box of type v, so it is unwrapped before its type is
    // compared with a string.
    GVariantPtr boxed(g_variant_get_child_value(entry, 1));
    GVariantPtr value(g_variant_get_variant(boxed.get()));
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return false;
    gsize length = 0;
    const gchar* text = g_variant_get_string(value.get(), &length);
    if (length > kMaxStartupToken) return false;
    for (const unsigned char c : std::string_view(text, length)) {
        // A tab (0x09) or a UTF-8 byte such as 0xC3 refuses the token; an empty string passes.
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

}  // namespace

GVariantPtr cleaned_platform_data(GVariant* platform_data) {
    GVariantBuilder cleaned;
    g_variant_builder_init(&cleaned, G_VARIANT_TYPE_VARDICT);
    if (platform_data != nullptr && g_variant_is_of_type(platform_data, G_VARIANT_TYPE_VARDICT)) {
        GVariantIter entries;
        g_variant_iter_init(&entries, platform_data);
        while (GVariant* next = g_variant_iter_next_value(&entries)) {
            // The iterator hands over a reference, released here on the skipping path too.
            GVariantPtr entry(next);
            if (names_token(entry.get()) && !is_plausible_token(entry.get())) continue;
            g_variant_builder_add_value(&cleaned, entry.get());
        }
    }
    return take_variant(g_variant_builder_end(&cleaned));
}

}  // namespace webshell::gtk
