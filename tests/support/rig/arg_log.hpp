#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One line of the recording xdg-open's log: the arguments of one call as a JSON array of strings.
namespace dorvan::test {

// Control characters, quotes and backslashes are escaped; other bytes are copied as they are, so
// any argument (even one that is not UTF-8) comes back byte for byte.
std::string encode_arg_line(const std::vector<std::string>& args);

// Reads an array of strings (any JSON escapes, surrounding white space allowed); nothing if the
// line is not one.
std::optional<std::vector<std::string>> decode_arg_line(std::string_view line);

}  // namespace dorvan::test
