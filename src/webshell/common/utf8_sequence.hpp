// The one UTF-8 decoding step the readers of outside text share.
#pragma once

#include <cstddef>
#include <string_view>

namespace webshell {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed sequence at text[i], or 0 when it is ill-formed (overlong forms,
// surrogates and values above U+10FFFF included). `consumed` is how many bytes make up the
// character either way: a maximal ill-formed subsequence counts as one, the usual decoder
// practice.
std::size_t utf8_sequence_at(std::string_view text, std::size_t i, std::size_t& consumed);

}  // namespace webshell
