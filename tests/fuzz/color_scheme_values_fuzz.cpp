// The readers of what any peer on the session bus may send as the desktop's colour scheme. The
// first byte picks a type (the answers' and the signal's own, and wrong ones), and the rest is
// serialized data of that type, trusted by nothing, as a message may carry it. Properties: no
// crash and no GLib critical; a scheme only from the exact forms (ReadOne: (v) holding u; Read:
// that or (v) holding v holding u; SettingChanged: (ssv) of org.freedesktop.appearance
// color-scheme holding u), and exactly the one that u's number 0, 1 or 2 names, as the bytes
// hold it; the same answers for the value's normal form.
#include <glib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "gvariant_fuzz.hpp"
#include "webshell/gtk/desktop/color_scheme_values.hpp"
#include "webshell/gtk/glib/glib_raii.hpp"

namespace {

using webshell::gtk::DesktopScheme;
using webshell::gtk::GVariantPtr;
using Scheme = std::optional<DesktopScheme>;

constexpr std::array<const char*, 12> kTypes = {
    "(v)", "(ssv)", "v", "(u)", "u", "(sv)", "(ssu)", "(vv)", "(ssvv)", "(sss)", "()", "(ov)",
};

// The scheme a u names, by the portal's numbers; nothing for anything else.
Scheme named_by(GVariant* value) {
    if (value == nullptr || g_strcmp0(g_variant_get_type_string(value), "u") != 0) {
        return std::nullopt;
    }
    const std::uint32_t number = g_variant_get_uint32(value);
    if (number == 0) return DesktopScheme::NoPreference;
    if (number == 1) return DesktopScheme::Dark;
    if (number == 2) return DesktopScheme::Light;
    return std::nullopt;
}

GVariantPtr child(GVariant* value, std::size_t index) {
    return GVariantPtr(g_variant_get_child_value(value, index));
}

GVariantPtr unboxed(GVariant* value) {
    if (g_strcmp0(g_variant_get_type_string(value), "v") != 0) return nullptr;
    return GVariantPtr(g_variant_get_variant(value));
}

// What each reader must give, worked out with GLib's general accessors.
Scheme expected_read_one(std::string_view type, GVariant* value) {
    if (type != "(v)") return std::nullopt;
    const GVariantPtr inner = unboxed(child(value, 0).get());
    return named_by(inner.get());
}

Scheme expected_read(std::string_view type, GVariant* value) {
    if (type != "(v)") return std::nullopt;
    GVariantPtr inner = unboxed(child(value, 0).get());
    if (inner && g_strcmp0(g_variant_get_type_string(inner.get()), "v") == 0) {
        inner = unboxed(inner.get());
    }
    return named_by(inner.get());
}

Scheme expected_change(std::string_view type, GVariant* value) {
    if (type != "(ssv)") return std::nullopt;
    const GVariantPtr name_space = child(value, 0);
    const GVariantPtr key = child(value, 1);
    if (std::string_view(g_variant_get_string(name_space.get(), nullptr)) !=
            "org.freedesktop.appearance" ||
        std::string_view(g_variant_get_string(key.get(), nullptr)) != "color-scheme") {
        return std::nullopt;
    }
    const GVariantPtr inner = unboxed(child(value, 2).get());
    return named_by(inner.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dorvan::fuzz::make_glib_complaints_fatal();
    if (size < 1) return 0;
    const std::string_view type = kTypes[data[0] % kTypes.size()];
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;
    dorvan::fuzz::notes().clear();
    dorvan::fuzz::note("type", type);
    dorvan::fuzz::note("data", std::string_view(reinterpret_cast<const char*>(bytes), length));

    const std::string type_string(type);
    const auto received = dorvan::fuzz::received_variant(type_string.c_str(), bytes, length);
    const GVariantPtr& value = received.value;
    const GVariantPtr& normal = received.normal;

    const Scheme read_one = webshell::gtk::read_read_one_answer(value.get());
    const Scheme read = webshell::gtk::read_read_answer(value.get());
    const Scheme change = webshell::gtk::read_setting_changed(value.get());
    FUZZ_CHECK(read_one == expected_read_one(type, value.get()));
    FUZZ_CHECK(read == expected_read(type, value.get()));
    FUZZ_CHECK(change == expected_change(type, value.get()));
    // ReadOne's form is one that Read takes as well.
    if (read_one) FUZZ_CHECK(read == read_one);

    // GLib reads data that is not in normal form as its normal form holds it.
    FUZZ_CHECK(webshell::gtk::read_read_one_answer(normal.get()) == read_one);
    FUZZ_CHECK(webshell::gtk::read_read_answer(normal.get()) == read);
    FUZZ_CHECK(webshell::gtk::read_setting_changed(normal.get()) == change);
    return 0;
}
