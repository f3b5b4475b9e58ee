// An image from the clipboard in the form a page gets it: decoded within a bound and encoded
// again as PNG, as other browsers hand one over. Any thread: it touches only its own objects.
#pragma once

#include <glib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace webshell::gtk {

// The largest image a page gets: the pixels of an 8K screen, 127 MiB once decoded. A larger
// one is refused as soon as its size is read, before its pixels are.
inline constexpr std::uint64_t kLargestPastedImage = std::uint64_t{7680} * 4320;

struct PastedPng {
    std::string png;
    int width = 0;
    int height = 0;
};
struct ImageTooLarge {
    int width = 0;
    int height = 0;
};
struct NotAnImage {
    std::string why;
};
using ClipboardImage = std::variant<PastedPng, ImageTooLarge, NotAnImage>;

// The MIME types of the images GdkPixbuf reads, "image/png" first: the target to ask the
// clipboard's owner for, out of those it offers. Empty when none is an image read here.
std::string image_target(const std::vector<std::string>& offered);

// `bytes` as the clipboard's owner gave them for the target of this MIME type.
ClipboardImage png_from_clipboard(std::string_view mime_type, GBytes* bytes,
                                  std::uint64_t max_pixels = kLargestPastedImage);

}  // namespace webshell::gtk
