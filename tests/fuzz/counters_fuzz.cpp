// The tray's counts from a page's "dorvan-stats" payload: nothing for a text that is no JSON,
// and otherwise each count is the member's integer when it is one in the signed 64-bit range,
// else 0, as the strict parser reads the same text.
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "fuzz_check.hpp"
#include "json_reference.hpp"
#include "saving/utf8.hpp"
#include "tray/counters.hpp"

namespace {

using nlohmann::json;

std::int64_t expected_count(const json& payload, const char* name) {
    if (!payload.is_object() || !payload.contains(name)) return 0;
    const json& value = payload[name];
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        return n <= std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? std::int64_t(n) : 0;
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    const auto counts = dorvan::read_stats(payload);
    const auto reference = dorvan::fuzz::reference_parse(payload);
    FUZZ_CHECK(counts.has_value() == reference.accepted);
    if (!counts) return 0;
    if (!reference.rewritten) {
        FUZZ_CHECK(counts->bell == expected_count(reference.value, "bell"));
        FUZZ_CHECK(counts->todo == expected_count(reference.value, "todo"));
    }
    const std::string bell = dorvan::bildirim_label(counts->bell);
    const std::string todo = dorvan::todo_label(counts->todo);
    FUZZ_CHECK(dorvan::is_valid_utf8(bell) && dorvan::is_valid_utf8(todo));
    FUZZ_CHECK((counts->bell > 0) == (bell != dorvan::bildirim_label(0)));
    FUZZ_CHECK((counts->todo > 0) == (todo != dorvan::todo_label(0)));
    return 0;
}
