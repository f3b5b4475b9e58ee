/*
 * Reads values from the bus by checking a GVariant's type before unpacking it, and returns nothing
 * on a mismatch. One reader reduces two D-Bus signals to a kind and a server id. The other accepts
 * a clicked key only when its length, its prefix and what follows the prefix pass, using is_tag()
 * or is_number(). Neither keeps state.
 */
#include "webshell/gtk/desktop/notification_signals.hpp"

#include <charconv>
#include <string_view>

namespace webshell::gtk {
namespace {

bool is_tag(std::string_view tag) {
    if (tag.empty() || !g_utf8_validate(tag.data(), static_cast<gssize>(tag.size()), nullptr)) {
        return false;
    }
    // The validation above is what lets this walk stop exactly at the end: on a truncated sequence
    // g_utf8_next_char could step past it.
    for (const char* p = tag.data(); p < tag.data() + tag.size(); p = g_utf8_next_char(p)) {
        if (g_unichar_iscntrl(g_utf8_get_char(p))) return false;
    }
    return true;
}

// Digits as std::to_string writes a 64-bit number: no sign, no leading zero, no overflow.
bool is_number(std::string_view digits) {
    // "0" passes, "007" does not.
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return false;
    std::uint64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    // Parsing stops at the first non-digit, so "12a" succeeds with stop at the 'a' and only the
    // second test refuses it; 18446744073709551616 is one too large and sets error.
    return error == std::errc() && stop == end;
}

}  // namespace

std::optional<NotificationSignal> read_notification_signal(const char* name, GVariant* parameters) {
    if (name == nullptr || parameters == nullptr) return std::nullopt;
    guint32 server_id = 0;
    if (g_strcmp0(name, "ActionInvoked") == 0 &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        const gchar* action = nullptr;
        // "&s" borrows the string from parameters, so there is nothing to free.
        g_variant_get(parameters, "(u&s)", &server_id, &action);
        if (g_strcmp0(action, "default") != 0) return std::nullopt;
        return NotificationSignal{NotificationSignal::Kind::Activated, server_id};
    }
    if (g_strcmp0(name, "NotificationClosed") == 0 &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        g_variant_get(parameters, "(uu)", &server_id, nullptr);
        return NotificationSignal{NotificationSignal::Kind::Closed, server_id};
    }
    return std::nullopt;
}

std::optional<std::string> read_clicked_key(GVariant* parameter) {
    if (parameter == nullptr || !g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING)) {
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* text = g_variant_get_string(parameter, &length);
    const std::string_view key(text, length);
    // The limit counts the prefix too: after "tag:" a tag has 4092 bytes left.
    if (key.size() > kMaxNotificationKey) return std::nullopt;
    if (key.starts_with("tag:") && is_tag(key.substr(4))) return std::string(key);
    if (key.starts_with("id:") && is_number(key.substr(3))) return std::string(key);
    return std::nullopt;
}

}  // namespace webshell::gtk
