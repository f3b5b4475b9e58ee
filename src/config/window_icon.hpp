// The default window icon: a white cloud on the brand blue, drawn in code so the build needs no
// image files and every size is rendered from the same shapes.
#pragma once

#include "webshell/app_context.hpp"

namespace dorvan {

// The 512x512 cloud on blue. Pure computation, deterministic.
webshell::Image make_window_icon();

// The same drawing at another square size, for the hicolor icon set made at build time.
// Sizes outside 16..1024 are clamped into that range.
webshell::Image make_window_icon(int size);

}  // namespace dorvan
