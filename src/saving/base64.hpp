// Base64 decoding that never fails, for file contents that pages hand over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dorvan {

// Decodes both RFC 4648 alphabets, even mixed ('+' and '-' are 62, '/' and '_' are 63). Every
// other byte ("=" anywhere, white space, line breaks, non-ASCII) is skipped, and bits that do
// not make a whole byte at the end are dropped, so a lone trailing symbol adds nothing.
// Returns the bytes.
std::string decode_base64_lenient(std::string_view text);

// Where a decoding left off, so that a long text can be decoded piece by piece into a small
// buffer: the last symbols' bits and how many of them are not yet written.
struct Base64Carry {
    std::uint32_t bits = 0;
    int pending = 0;
};

// Room that decoding a piece of text_size bytes may need, whatever the carry.
std::size_t base64_decoded_bound(std::size_t text_size);

// Decodes the next piece of a text the same way, from and into carry, writing to out (room for
// base64_decoded_bound(piece.size()) bytes). Returns how many bytes it wrote. Pieces may be cut
// anywhere; together they give what one call on the whole text gives.
std::size_t decode_base64_lenient(std::string_view piece, Base64Carry& carry, char* out);

}  // namespace dorvan
