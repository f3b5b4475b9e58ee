// UTF-8 checks for names and paths that come from outside.
#pragma once

#include <string>
#include <string_view>

namespace dorvan {

// Each maximal ill-formed subsequence becomes one U+FFFD, the usual decoder practice.
std::string with_valid_utf8(std::string_view text);

bool is_valid_utf8(std::string_view text);

}  // namespace dorvan
