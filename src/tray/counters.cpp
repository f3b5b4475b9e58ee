#include "tray/counters.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "tray/tray_items.hpp"
#include "webshell/log.hpp"

namespace dorvan {
namespace {

using nlohmann::json;

std::int64_t count_of(const json& payload, const char* member) {
    auto it = payload.find(member);
    if (it == payload.end()) return 0;
    // The reader keeps "2.0" and "2e0" as floating-point numbers; only integer spellings land
    // here. Non-negative ones are unsigned, and may be beyond the signed range.
    if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(value);
        }
    }
    return 0;
}

}  // namespace

std::optional<StatsCounts> read_stats(std::string_view payload) {
    const json value = json::parse(payload, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    if (!value.is_object()) return StatsCounts{};
    return StatsCounts{count_of(value, "bell"), count_of(value, "todo")};
}

std::string bildirim_label(std::int64_t count) {
    if (count <= 0) return std::string(kBildirimLabel);
    return std::string(kBildirimLabel) + " (" + std::to_string(count) + ")";
}

std::string todo_label(std::int64_t count) {
    if (count <= 0) return std::string(kTodoLabel);
    return std::string(kTodoLabel) + " • bugün " + std::to_string(count);
}

void apply_stats(std::string_view payload, const CounterItems& items) {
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
}

webshell::EventHandler counter_listener(CounterItems items) {
    return [items = std::move(items)](const webshell::PageEvent& event) {
        apply_stats(event.payload, items);
    };
}

}  // namespace dorvan
