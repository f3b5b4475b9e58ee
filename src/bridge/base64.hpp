// Base64 decoding that never fails, for file contents that pages hand over.
#pragma once

#include <string>
#include <string_view>

namespace dorvan {

// Decodes both RFC 4648 alphabets, even mixed ('+' and '-' are 62, '/' and '_' are 63). Every
// other byte ("=" anywhere, white space, line breaks, non-ASCII) is skipped, and bits that do
// not make a whole byte at the end are dropped, so a lone trailing symbol adds nothing.
// Returns the bytes.
std::string decode_base64_lenient(std::string_view text);

}  // namespace dorvan
