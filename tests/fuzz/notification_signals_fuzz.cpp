// The readers of what any peer on the session bus may send about notifications. The first byte
// picks a type (the two signals' own, the action's string, and wrong ones), the second a signal
// name, and the rest is serialized data of that type, trusted by nothing, as a message may carry
// it. Properties: no crash and no GLib critical; a signal only for ActionInvoked (us) of the
// "default" action or NotificationClosed (uu), with the id the bytes hold; a key only from a
// string, and exactly when that string is a key the program makes; the same answers for the
// value's normal form.
#include <glib.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "gvariant_fuzz.hpp"
#include "saving/utf8.hpp"
#include "webshell/gtk/desktop/notification_signals.hpp"
#include "webshell/gtk/glib/glib_raii.hpp"

namespace {

using webshell::gtk::GVariantPtr;
using webshell::gtk::NotificationSignal;

constexpr std::array<const char*, 16> kTypes = {
    "(us)", "(uu)", "s",    "(su)", "(u)", "(usu)", "(uus)", "(ss)",
    "(uv)", "v",    "(ui)", "u",    "as",  "ay",    "()",    "(uo)",
};
constexpr std::array<const char*, 5> kNames = {
    "ActionInvoked", "NotificationClosed", "ActivationToken", "Notify", nullptr,
};

// Control characters (Unicode's Cc) in valid UTF-8: C0, DEL, and C1 as 0xC2 0x80..0x9F.
bool has_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            return true;
        }
    }
    return false;
}

// The keys web_notifications makes: "tag:" with a page's tag, "id:" with std::to_string of a
// 64-bit id; and no more than the readers' bound.
bool is_program_key(std::string_view key) {
    if (key.size() > webshell::gtk::kMaxNotificationKey) return false;
    if (key.starts_with("tag:")) {
        const std::string_view tag = key.substr(4);
        return !tag.empty() && dorvan::is_valid_utf8(tag) && !has_control(tag);
    }
    if (key.starts_with("id:")) {
        const std::string_view digits = key.substr(3);
        std::uint64_t id = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        return error == std::errc() && end == digits.data() + digits.size() &&
               std::to_string(id) == digits;
    }
    return false;
}

std::uint32_t u32_at(const std::uint8_t* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);  // serialized in the host's byte order
    return value;
}

// A string's bytes in normal form: its text, then one NUL.
std::optional<std::string_view> normal_string(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0 || bytes[size - 1] != 0) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes), size - 1);
}

// What the readers must give for data in normal form, read from the bytes by hand: the layout
// of (uu) is two 32-bit numbers, of (us) a number and then the string, of s the string alone.
std::optional<NotificationSignal> expected_signal(std::string_view type, const char* name,
                                                  const std::uint8_t* bytes, std::size_t size) {
    if (name == nullptr) return std::nullopt;
    if (type == "(uu)" && std::strcmp(name, "NotificationClosed") == 0) {
        FUZZ_CHECK(size == 8);
        return NotificationSignal{NotificationSignal::Kind::Closed, u32_at(bytes)};
    }
    if (type == "(us)" && std::strcmp(name, "ActionInvoked") == 0) {
        FUZZ_CHECK(size >= 5);
        const auto action = normal_string(bytes + 4, size - 4);
        FUZZ_CHECK(action.has_value());
        if (*action != "default") return std::nullopt;
        return NotificationSignal{NotificationSignal::Kind::Activated, u32_at(bytes)};
    }
    return std::nullopt;
}

std::optional<std::string> expected_key(std::string_view type, const std::uint8_t* bytes,
                                        std::size_t size) {
    if (type != "s") return std::nullopt;
    const auto text = normal_string(bytes, size);
    FUZZ_CHECK(text.has_value());
    if (!is_program_key(*text)) return std::nullopt;
    return std::string(*text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dorvan::fuzz::make_glib_complaints_fatal();
    if (size < 2) return 0;
    const std::string_view type = kTypes[data[0] % kTypes.size()];
    const char* name = kNames[data[1] % kNames.size()];
    const std::uint8_t* bytes = data + 2;
    const std::size_t length = size - 2;
    dorvan::fuzz::notes().clear();
    dorvan::fuzz::note("type", type);
    dorvan::fuzz::note("name", name != nullptr ? name : "(null)");
    dorvan::fuzz::note("data", std::string_view(reinterpret_cast<const char*>(bytes), length));

    const std::string type_string(type);
    const auto received = dorvan::fuzz::received_variant(type_string.c_str(), bytes, length);
    const GVariantPtr& value = received.value;
    const GVariantPtr& normal = received.normal;

    const auto signal = webshell::gtk::read_notification_signal(name, value.get());
    const auto key = webshell::gtk::read_clicked_key(value.get());
    if (signal) {
        FUZZ_CHECK(name != nullptr);
        const bool activated = type == "(us)" && std::strcmp(name, "ActionInvoked") == 0;
        const bool closed = type == "(uu)" && std::strcmp(name, "NotificationClosed") == 0;
        FUZZ_CHECK(activated || closed);
        FUZZ_CHECK(signal->kind == (activated ? NotificationSignal::Kind::Activated
                                              : NotificationSignal::Kind::Closed));
    }
    if (key) {
        FUZZ_CHECK(type == "s");
        dorvan::fuzz::note("key", *key);
        FUZZ_CHECK(is_program_key(*key));
    }

    // GLib reads data that is not in normal form as its normal form holds it.
    FUZZ_CHECK(webshell::gtk::read_notification_signal(name, normal.get()) == signal);
    FUZZ_CHECK(webshell::gtk::read_clicked_key(normal.get()) == key);
    if (g_variant_is_normal_form(value.get())) {
        FUZZ_CHECK(signal == expected_signal(type, name, bytes, length));
        FUZZ_CHECK(key == expected_key(type, bytes, length));
    }
    return 0;
}
