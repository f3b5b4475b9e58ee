// The open bridge page script, built into the program from open_bridge.js.
#pragma once

#include <string_view>

namespace dorvan {

std::string_view open_bridge_script();

}  // namespace dorvan
