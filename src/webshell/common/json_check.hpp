// Whether a text is one JSON value (RFC 8259) in UTF-8, with nothing after it but whitespace.
// Payloads of tens of MB pass through the page channel, so this only checks, in one pass, and
// builds nothing. Escapes \uD800 to \uDFFF are accepted alone, as JSON.stringify writes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace webshell {

bool valid_json(std::string_view text);

// A JSON string as it stands in the text, without its quotes.
struct JsonString {
    std::string_view raw;
    bool escaped = false;  // raw holds backslash escapes

    // The string's text: raw itself when nothing is escaped.
    std::string text() const;
};

// A member of an object: its name, and its value's JSON text.
struct JsonMember {
    JsonString name;
    std::string_view value;
    bool value_escaped = false;  // the value's text holds a backslash escape
};

// The same check, in the same one pass; when the text is an object, its members (top level
// only, in order, duplicates included) are added to members.
bool valid_json(std::string_view text, std::vector<JsonMember>& members);

}  // namespace webshell
