// What the targets that read D-Bus values share: GVariants built from fuzz bytes as GLib wants
// them, and GLib's own complaints made fatal, so a critical is a finding.
#pragma once

#include <glib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "webshell/gtk/glib/glib_raii.hpp"

namespace dorvan::fuzz {

// Serialized data where GLib asks for it: at the alignment of its type (8 at most). GLib 2.74
// fails its own assertions on some data that is not, which no message from the bus can bring.
inline std::vector<std::uint64_t> aligned_copy(const std::uint8_t* bytes, std::size_t size) {
    std::vector<std::uint64_t> words((size + 7) / 8);
    if (size > 0) std::memcpy(words.data(), bytes, size);
    return words;
}

// A value of `type` made of the bytes as a message would bring them, and its normal form.
struct ReceivedVariant {
    std::vector<std::uint64_t> words;  // the value's data, which it points into
    webshell::gtk::GVariantPtr value;
    webshell::gtk::GVariantPtr normal;
};
inline ReceivedVariant received_variant(const char* type, const std::uint8_t* bytes,
                                        std::size_t size) {
    ReceivedVariant received{aligned_copy(bytes, size), nullptr, nullptr};
    received.value.reset(g_variant_take_ref(g_variant_new_from_data(
        G_VARIANT_TYPE(type), received.words.data(), size, FALSE, nullptr, nullptr)));
    received.normal.reset(g_variant_get_normal_form(received.value.get()));
    return received;
}

// Once per process, before the first input.
inline void make_glib_complaints_fatal() {
    static const bool done = [] {
        g_log_set_always_fatal(
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
        return true;
    }();
    (void)done;
}

}  // namespace dorvan::fuzz
