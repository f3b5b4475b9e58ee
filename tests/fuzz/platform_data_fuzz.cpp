// The cleaning of a second launch's platform data. The first byte picks how the rest is read:
// as serialized data of a type (a{sv} mostly, and wrong ones), trusted by nothing, as a message
// may carry it; or as a recipe for a dictionary of startup ids, activation tokens and other
// entries, which is then cleaned as built and as read back from its bytes. Properties: no crash
// and no GLib critical; the result is always a{sv}; it holds the entries of an a{sv} in order,
// without exactly the startup ids and activation tokens that are not strings of printable ASCII
// of at most 256 bytes, every other entry equal to what came; what GTK looks up there is such a
// string; and the value's normal form gives the same.
#include <fuzzer/FuzzedDataProvider.h>
#include <glib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "gvariant_fuzz.hpp"
#include "saving/utf8.hpp"
#include "webshell/gtk/desktop/platform_data.hpp"
#include "webshell/gtk/glib/glib_raii.hpp"

namespace {

using webshell::gtk::GVariantPtr;
using webshell::gtk::take_variant;

constexpr std::array<const char*, 8> kTypes = {
    "a{sv}", "a{sv}", "a{sv}", "a{ss}", "(a{sv})", "av", "a{ov}", "s",
};
constexpr std::array<const char*, 2> kTokenKeys = {"desktop-startup-id", "activation-token"};

bool is_token_key(std::string_view key) {
    return key == kTokenKeys[0] || key == kTokenKeys[1];
}

// Written out here: a real X11 startup id or xdg-activation token is short printable ASCII.
bool is_plausible_token(std::string_view text) {
    if (text.size() > 256) return false;
    for (const unsigned char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

std::string key_of(GVariant* entry) {
    GVariantPtr key(g_variant_get_child_value(entry, 0));
    return g_variant_get_string(key.get(), nullptr);
}

// Whether an entry of the platform data stays.
bool kept(GVariant* entry) {
    if (!is_token_key(key_of(entry))) return true;
    GVariantPtr boxed(g_variant_get_child_value(entry, 1));
    GVariantPtr value(g_variant_get_variant(boxed.get()));
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return false;
    gsize length = 0;
    const char* text = g_variant_get_string(value.get(), &length);
    return is_plausible_token(std::string_view(text, length));
}

GVariantPtr check(GVariant* platform_data) {
    GVariantPtr cleaned = webshell::gtk::cleaned_platform_data(platform_data);
    FUZZ_CHECK(cleaned != nullptr && !g_variant_is_floating(cleaned.get()));
    FUZZ_CHECK(g_variant_is_of_type(cleaned.get(), G_VARIANT_TYPE_VARDICT));

    std::vector<GVariantPtr> expected;
    if (g_variant_is_of_type(platform_data, G_VARIANT_TYPE_VARDICT)) {
        const gsize entries = g_variant_n_children(platform_data);
        for (gsize i = 0; i < entries; ++i) {
            GVariantPtr entry(g_variant_get_child_value(platform_data, i));
            if (kept(entry.get())) expected.push_back(std::move(entry));
        }
    }
    FUZZ_CHECK(g_variant_n_children(cleaned.get()) == expected.size());
    for (gsize i = 0; i < expected.size(); ++i) {
        GVariantPtr entry(g_variant_get_child_value(cleaned.get(), i));
        dorvan::fuzz::note("key", key_of(entry.get()));
        FUZZ_CHECK(g_variant_equal(entry.get(), expected[i].get()));
    }
    // As GTK reads it: the first entry of the name, when it holds a string.
    for (const char* name : kTokenKeys) {
        const char* token = nullptr;
        if (g_variant_lookup(cleaned.get(), name, "&s", &token)) {
            dorvan::fuzz::note("token", token);
            FUZZ_CHECK(is_plausible_token(token));
        }
    }
    return cleaned;
}

// A string GVariant takes: valid UTF-8 without NUL.
std::string as_string(std::string_view bytes) {
    std::string text = dorvan::with_valid_utf8(bytes);
    for (char& c : text) {
        if (c == '\0') c = '\x01';
    }
    return text;
}

// A dictionary of up to 12 entries: the two token names and two others, with values of several
// types, and strings of printable bytes of about the longest length kept.
GVariantPtr recipe_dictionary(FuzzedDataProvider& recipe) {
    GVariantBuilder dictionary;
    g_variant_builder_init(&dictionary, G_VARIANT_TYPE_VARDICT);
    for (int i = 0; i < 12 && recipe.remaining_bytes() > 0; ++i) {
        static constexpr std::array<const char*, 4> kKeys = {kTokenKeys[0], kTokenKeys[1], "cwd",
                                                             "desktop-startup-id-x"};
        const char* key = kKeys[recipe.ConsumeIntegralInRange<std::size_t>(0, kKeys.size() - 1)];
        GVariant* value = nullptr;
        switch (recipe.ConsumeIntegralInRange(0, 5)) {
            case 0:
                value =
                    g_variant_new_string(as_string(recipe.ConsumeRandomLengthString(300)).c_str());
                break;
            case 1: {
                const auto length = recipe.ConsumeIntegralInRange<std::size_t>(250, 262);
                const char fill = char(recipe.ConsumeIntegralInRange(0x1F, 0x7F));
                value = g_variant_new_string(as_string(std::string(length, fill)).c_str());
                break;
            }
            case 2:
                value = g_variant_new_variant(
                    g_variant_new_string(as_string(recipe.ConsumeRandomLengthString(16)).c_str()));
                break;
            case 3:
                value = g_variant_new_bytestring(
                    as_string(recipe.ConsumeRandomLengthString(16)).c_str());
                break;
            case 4:
                value = g_variant_new_object_path("/org/example/Token");
                break;
            default:
                value = g_variant_new_uint32(recipe.ConsumeIntegral<std::uint32_t>());
                break;
        }
        g_variant_builder_add(&dictionary, "{sv}", key, value);
    }
    return take_variant(g_variant_builder_end(&dictionary));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dorvan::fuzz::make_glib_complaints_fatal();
    if (size < 1) return 0;
    dorvan::fuzz::notes().clear();
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;

    if (data[0] >= 0x80) {
        FuzzedDataProvider recipe(bytes, length);
        const GVariantPtr built = recipe_dictionary(recipe);
        check(built.get());
        // The same bytes, as a message would bring them.
        const GVariantPtr received(g_variant_take_ref(
            g_variant_new_from_data(G_VARIANT_TYPE_VARDICT, g_variant_get_data(built.get()),
                                    g_variant_get_size(built.get()), FALSE, nullptr, nullptr)));
        check(received.get());
        return 0;
    }
    const char* type = kTypes[data[0] % kTypes.size()];
    dorvan::fuzz::note("type", type);
    const auto received = dorvan::fuzz::received_variant(type, bytes, length);
    const GVariantPtr& value = received.value;
    const GVariantPtr& normal = received.normal;
    const GVariantPtr cleaned = check(value.get());
    const GVariantPtr cleaned_normal = check(normal.get());
    FUZZ_CHECK(g_variant_equal(cleaned.get(), cleaned_normal.get()));
    return 0;
}
