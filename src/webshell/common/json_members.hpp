// The top-level members of a JSON object, read in place: a payload can carry tens of MB in one
// string, and a DOM parser would copy it twice and lex it a byte at a time.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "webshell/common/json_check.hpp"

namespace webshell {

// The members of a JSON object text in their order, duplicates included; nothing when the text
// is not valid JSON or not an object. Checked and read in one pass.
std::optional<std::vector<JsonMember>> object_members(std::string_view json);

// The JSON text of the value of the member called `name`; the last one when the name repeats.
std::optional<std::string_view> member_value(const std::vector<JsonMember>& members,
                                             std::string_view name);

// The value of the member called `name` when it is a string; the last one when the name repeats,
// as JSON.parse decides.
std::optional<JsonString> string_member(const std::vector<JsonMember>& members,
                                        std::string_view name);

}  // namespace webshell
