/*
 * Reads string members out of a JSON object's text: object_members checks the text and lists its
 * members, string_member picks one by name, and text() unescapes it only if needed.
 */
#include "webshell/json_members.hpp"

#include <nlohmann/json.hpp>

namespace webshell {

std::string JsonString::text() const {
    if (!escaped) return std::string(raw);
    // Rare (serialisers escape little), and then a DOM parser may do the unescaping.
    std::string quoted;
    quoted.reserve(raw.size() + 2);
    quoted.append(1, '"').append(raw).append(1, '"');
    // With exceptions off, input the parser rejects gives a discarded value, which is not a
    // string, so the result is empty.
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

std::optional<JsonString> string_member(const std::vector<JsonMember>& members,
                                        std::string_view name) {
    // Searched from the back, so the last of duplicate names wins, even when its value is no
    // string and the answer is therefore nothing.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        const bool named = it->name.escaped ? it->name.text() == name : it->name.raw == name;
        if (!named) continue;
        if (it->value.empty() || it->value.front() != '"') return std::nullopt;
        return JsonString{it->value.substr(1, it->value.size() - 2), it->value_escaped};
    }
    return std::nullopt;
}

}  // namespace webshell
