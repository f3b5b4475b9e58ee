// Pixels handed to the shell: window and tray icons.
#pragma once

#include <cstdint>
#include <vector>

namespace webshell {

// Raw RGBA, 8 bits a channel, rows top to bottom, no padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

}  // namespace webshell
