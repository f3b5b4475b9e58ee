#include "tray/counters.hpp"

#include <charconv>
#include <vector>

#include "tray/tray_items.hpp"
#include "webshell/common/json_members.hpp"
#include "webshell/log.hpp"

namespace dorvan {
namespace {

// A member's count from its JSON text, which the checker has already found to be one JSON
// value. Read from the text rather than from a parsed number: a number beyond the range of a
// double (1e400) is valid JSON, and a reader that refuses it would lose the other count too.
std::int64_t count_of(const std::vector<webshell::JsonMember>& members, std::string_view name) {
    const auto text = webshell::member_value(members, name);
    if (!text || text->empty()) return 0;
    // Only integer spellings count: no fraction, no exponent, nothing that is not a number.
    if (text->find_first_not_of("-0123456789") != std::string_view::npos) return 0;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return 0;
    return value;
}

}  // namespace

std::optional<StatsCounts> read_stats(std::string_view payload) {
    const auto members = webshell::object_members(payload);
    if (!members) {
        if (!webshell::valid_json(payload)) return std::nullopt;
        return StatsCounts{};  // JSON, but not an object
    }
    return StatsCounts{count_of(*members, "bell"), count_of(*members, "todo")};
}

std::string bildirim_label(std::int64_t count) {
    if (count <= 0) return std::string(kBildirimLabel);
    return std::string(kBildirimLabel) + " (" + std::to_string(count) + ")";
}

std::string todo_label(std::int64_t count) {
    if (count <= 0) return std::string(kTodoLabel);
    return std::string(kTodoLabel) + " • bugün " + std::to_string(count);
}

void apply_stats(std::string_view payload, const CounterItems& items, webshell::Shell& shell) {
    const auto counts = read_stats(payload);
    if (!counts) {
        webshell::log::debug("counts that are not JSON were ignored (" +
                             std::to_string(payload.size()) + " bytes)");
        return;
    }
    webshell::log::warn_if_failed("cannot show the notification count",
                                  items.bildirim->set_label(bildirim_label(counts->bell)));
    webshell::log::warn_if_failed("cannot show the to-do count",
                                  items.todo->set_label(todo_label(counts->todo)));
    shell.set_launcher_count(counts->bell);
}

webshell::EventHandler counter_listener(CounterItems items, webshell::ShellHandle shell) {
    return [items = std::move(items), shell = std::move(shell)](const webshell::PageEvent& event) {
        apply_stats(event.payload, items, *shell);
    };
}

}  // namespace dorvan
