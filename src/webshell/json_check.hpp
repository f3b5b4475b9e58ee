// Whether a text is one JSON value (RFC 8259) in UTF-8, with nothing after it but whitespace.
// Payloads of tens of MB pass through the page channel, so this only checks, in one pass, and
// builds nothing. Escapes \uD800 to \uDFFF are accepted alone, as JSON.stringify writes them.
#pragma once

#include <string_view>

namespace webshell {

bool valid_json(std::string_view text);

}  // namespace webshell
