// Content rule lists: the web view's own way of refusing a load before anything is requested,
// in the JSON form the engine compiles. The rules see which frame a load is for, where the
// navigation policy does not.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace webshell {

// Rules that block loading any of these addresses (whatever their fragment) as the top
// document; frames load them as ever. Nothing when an address holds a byte that a rule's
// address pattern cannot (control characters, anything beyond ASCII).
std::optional<std::string> top_document_block_rules(const std::vector<std::string>& addresses);

}  // namespace webshell
