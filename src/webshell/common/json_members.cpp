/*
 * Reads an object's members in one pass, then answers lookups by searching that list from the
 * back, so that the last duplicate wins. Values stay views into the JSON text, which must outlive
 * them, until text() makes a copy.
 */
#include "webshell/common/json_members.hpp"

#include <nlohmann/json.hpp>

namespace webshell {

std::string JsonString::text() const {
    if (!escaped) return std::string(raw);
    // Rare (serialisers escape little), and then a DOM parser may do the unescaping.
    std::string quoted;
    quoted.reserve(raw.size() + 2);
    quoted.append(1, '"').append(raw).append(1, '"');
    auto parsed = nlohmann::json::parse(quoted, nullptr, false);
    return parsed.is_string() ? parsed.get<std::string>() : std::string();
}

std::optional<std::vector<JsonMember>> object_members(std::string_view json) {
    const auto first = json.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || json[first] != '{') return std::nullopt;
    std::vector<JsonMember> members;
    if (!valid_json(json, members)) return std::nullopt;
    return members;
}

namespace {

const JsonMember* last_named(const std::vector<JsonMember>& members, std::string_view name) {
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->name.escaped ? it->name.text() == name : it->name.raw == name) return &*it;
    }
    return nullptr;
}

}  // namespace

std::optional<std::string_view> member_value(const std::vector<JsonMember>& members,
                                             std::string_view name) {
    const JsonMember* member = last_named(members, name);
    if (member == nullptr) return std::nullopt;
    return member->value;
}

std::optional<JsonString> string_member(const std::vector<JsonMember>& members,
                                        std::string_view name) {
    const JsonMember* member = last_named(members, name);
    if (member == nullptr || member->value.empty() || member->value.front() != '"') {
        return std::nullopt;
    }
    // A checked value that opens with a quote also ends with one, so both come off.
    return JsonString{member->value.substr(1, member->value.size() - 2), member->value_escaped};
}

}  // namespace webshell
