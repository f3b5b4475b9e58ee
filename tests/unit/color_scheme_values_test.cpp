// The portal's colour scheme as the program reads it from what any peer may send: only the exact
// types, the one namespace and key, and the numbers the portal defines.
#include "webshell/gtk/desktop/color_scheme_values.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "webshell/gtk/glib/glib_raii.hpp"

namespace webshell::gtk {
namespace {

using Scheme = std::optional<DesktopScheme>;

// With no type given, GLib infers it from the text, so the annotations in the tables decide what
// is tested: "uint32 1" and "int32 1" are different types. A typing error in a table fails the
// test with the parser's message, and null is returned.
GVariantPtr parse(const char* text) {
    GErrorPtr error;
    GVariantPtr value(g_variant_parse(nullptr, text, nullptr, nullptr, into(error)));
    EXPECT_TRUE(value) << text << ": " << message_of(error);
    return value;
}

TEST(ColorSchemeValues, Answers) {
    // In GVariant text, angle brackets wrap a value in a variant and "(x,)" is a tuple of one. The
    // two readers differ in a single row, the doubly wrapped value, which only read_read_answer
    // opens. A third layer, another integer type, an array, a missing variant, a missing tuple or
    // a second member is refused by both.
    const struct {
        const char* answer;
        Scheme read_one;
        Scheme read;
    } cases[] = {
        {"(<uint32 0>,)", DesktopScheme::NoPreference, DesktopScheme::NoPreference},
        {"(<uint32 1>,)", DesktopScheme::Dark, DesktopScheme::Dark},
        {"(<uint32 2>,)", DesktopScheme::Light, DesktopScheme::Light},
        // Read's own form: the value in one more variant.
        {"(<<uint32 1>>,)", std::nullopt, DesktopScheme::Dark},
        {"(<<<uint32 1>>>,)", std::nullopt, std::nullopt},
        {"(<uint32 3>,)", std::nullopt, std::nullopt},
        {"(<uint32 4294967295>,)", std::nullopt, std::nullopt},
        {"(<int32 1>,)", std::nullopt, std::nullopt},
        {"(<byte 1>,)", std::nullopt, std::nullopt},
        {"(<'dark'>,)", std::nullopt, std::nullopt},
        {"(<@au [1]>,)", std::nullopt, std::nullopt},
        {"(uint32 1,)", std::nullopt, std::nullopt},
        {"<uint32 1>", std::nullopt, std::nullopt},
        {"(<uint32 1>, <uint32 1>)", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Names the row in every failure below, since the expectations themselves print only the
        // two schemes.
        SCOPED_TRACE(c.answer);
        const GVariantPtr answer = parse(c.answer);
        EXPECT_EQ(read_read_one_answer(answer.get()), c.read_one);
        EXPECT_EQ(read_read_answer(answer.get()), c.read);
    }
    // A null answer reads as no scheme, so a caller may pass on the result of a failed call
    // unchecked.
    EXPECT_EQ(read_read_one_answer(nullptr), std::nullopt);
    EXPECT_EQ(read_read_answer(nullptr), std::nullopt);
}

TEST(ColorSchemeValues, Changes) {
    // The parameters are namespace, key and value, all in one tuple. Each refused row departs from
    // an accepted one in one respect or is another setting altogether. The namespace must match in
    // full, so a longer one with the same beginning is refused, and an object path is not taken
    // for a string. The doubly wrapped value is refused here, although read_read_answer accepts
    // it.
    const struct {
        const char* parameters;
        Scheme scheme;
    } cases[] = {
        {"('org.freedesktop.appearance', 'color-scheme', <uint32 1>)", DesktopScheme::Dark},
        {"('org.freedesktop.appearance', 'color-scheme', <uint32 0>)", DesktopScheme::NoPreference},
        {"('org.freedesktop.appearance', 'color-scheme', <uint32 2>)", DesktopScheme::Light},
        {"('org.freedesktop.appearance', 'color-scheme', <uint32 5>)", std::nullopt},
        {"('org.freedesktop.appearance', 'color-scheme', <<uint32 1>>)", std::nullopt},
        {"('org.freedesktop.appearance', 'color-scheme', <'dark'>)", std::nullopt},
        {"('org.freedesktop.appearance', 'contrast', <uint32 1>)", std::nullopt},
        {"('org.freedesktop.appearance', 'accent-color', <(0.1, 0.2, 0.3)>)", std::nullopt},
        {"('org.gnome.desktop.interface', 'color-scheme', <uint32 1>)", std::nullopt},
        {"('org.freedesktop.appearance.x', 'color-scheme', <uint32 1>)", std::nullopt},
        {"('org.freedesktop.appearance', 'color-scheme')", std::nullopt},
        {"(@o '/org/freedesktop/appearance', 'color-scheme', <uint32 1>)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters);
        const GVariantPtr parameters = parse(c.parameters);
        // No scheme is the answer both for another setting and for a malformed signal, so a caller
        // cannot tell the two apart.
        EXPECT_EQ(read_setting_changed(parameters.get()), c.scheme);
    }
    EXPECT_EQ(read_setting_changed(nullptr), std::nullopt);
}

}  // namespace
}  // namespace webshell::gtk
