// The macOS icon container: an 'icns' header, then typed chunks that each hold one PNG.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/byte_buffer.hpp"

namespace dorvan::tools {

struct IcnsEntry {
    std::string type;  // four characters, e.g. "ic08" for 256x256
    Bytes png;
};

// Nothing when a type is not four characters long.
std::optional<Bytes> encode_icns(const std::vector<IcnsEntry>& entries);

}  // namespace dorvan::tools
