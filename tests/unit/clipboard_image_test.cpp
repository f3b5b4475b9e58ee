// The clipboard's image as a page gets it: decoded within its bound, encoded again as PNG.
#include "webshell/gtk/view/clipboard_image.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "webshell/gtk/glib/glib_raii.hpp"

namespace webshell::gtk {
namespace {

// Every pixel different, with some transparency when asked, so a lost or moved pixel shows.
GObjectPtr<GdkPixbuf> sample(int width, int height, bool alpha = true) {
    // gdk_pixbuf_new leaves the pixel memory uninitialised, so the loops below must write every
    // channel of every pixel.
    GObjectPtr<GdkPixbuf> image(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height));
    guchar* pixels = gdk_pixbuf_get_pixels(image.get());
    // Rows may be padded, so a row starts at y * stride and not at y * width * channels.
    const int stride = gdk_pixbuf_get_rowstride(image.get());
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            guchar* at = pixels + y * stride + x * channels;
            // The cast keeps the low eight bits. At 7 x 5 nothing wraps, since the largest values
            // are 6 * 40 = 240 and 4 * 60 = 240. At 40 x 30 red wraps, as x = 7 gives 280 and so
            // 24, and the sum in blue helps to keep such pixels apart.
            at[0] = static_cast<guchar>(x * 40);
            at[1] = static_cast<guchar>(y * 60);
            at[2] = static_cast<guchar>(x + y);
            // Only column 0 is fully opaque. At x = 6 the alpha is 249, so an encoder that drops
            // or flattens transparency is noticed.
            if (alpha) at[3] = static_cast<guchar>(255 - x);
        }
    }
    return image;
}

// Encodes with GdkPixbuf's own writer, so the input of a test does not come from the code under
// test. Null means the writer failed or does not know the type.
GBytesPtr encoded(GdkPixbuf* image, const char* type) {
    gchar* buffer = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(image, &buffer, &size, type, nullptr, nullptr)) return nullptr;
    // g_bytes_new_take takes over the buffer GdkPixbuf allocated. It is not copied, and nothing
    // here may free it.
    return GBytesPtr(g_bytes_new_take(buffer, size));
}

// g_bytes_new copies the text, so a temporary string is fine as the argument. An empty string
// gives a GBytes of size zero, not a null pointer.
GBytesPtr bytes_of(const std::string& text) {
    return GBytesPtr(g_bytes_new(text.data(), text.size()));
}

// Whether the PNG holds exactly these pixels.
::testing::AssertionResult same_pixels(const std::string& png, GdkPixbuf* expected) {
    // Naming the MIME type ties the loader to PNG. Bytes passed through as BMP would fail here
    // instead of being recognised and accepted.
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_mime_type("image/png", nullptr));
    // Closing the loader tells it that no more data follows, and is where a truncated image is
    // reported. The result of the write alone would not be enough.
    if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()),
                                 png.size(), nullptr) ||
        !gdk_pixbuf_loader_close(loader.get(), nullptr)) {
        return ::testing::AssertionFailure() << "not a PNG";
    }
    // The pixbuf is borrowed from the loader, so it is held as a plain pointer and is valid only
    // while the loader lives.
    GdkPixbuf* got = gdk_pixbuf_loader_get_pixbuf(loader.get());
    const int width = gdk_pixbuf_get_width(expected);
    const int height = gdk_pixbuf_get_height(expected);
    const int channels = gdk_pixbuf_get_n_channels(expected);
    // The sizes and channels must agree before the rows are compared, because memcmp below reads
    // width * channels bytes from both images.
    if (gdk_pixbuf_get_width(got) != width || gdk_pixbuf_get_height(got) != height ||
        gdk_pixbuf_get_n_channels(got) != channels) {
        return ::testing::AssertionFailure() << "another size or other channels";
    }
    // Rows are compared one by one because the two images may have different strides, and the
    // padding behind a row holds no defined bytes.
    for (int y = 0; y < height; ++y) {
        if (std::memcmp(gdk_pixbuf_get_pixels(got) + y * gdk_pixbuf_get_rowstride(got),
                        gdk_pixbuf_get_pixels(expected) + y * gdk_pixbuf_get_rowstride(expected),
                        static_cast<std::size_t>(width * channels)) != 0) {
            return ::testing::AssertionFailure() << "row " << y << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table. It starts from all ones
// and is inverted at the end.
std::uint32_t crc32(const unsigned char* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // When the lowest bit is 1, 0 - 1 wraps to a mask of all ones and the polynomial is
        // applied. When it is 0 the mask is 0 and only the shift remains.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the highest byte first, as PNG stores its numbers. 60000 is 0xEA60 and becomes 00 00 EA
// 60. at() throws when the position lies outside the bytes.
void put_be32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes.at(at + i) = static_cast<unsigned char>(value >> (24 - 8 * i));
    }
}

TEST(ClipboardImage, PngAndOtherFormatsArriveAsPngWithEveryPixel) {
    // BMP as GdkPixbuf writes it keeps no transparency.
    for (const char* type : {"png", "bmp"}) {
        // The expected image has three channels for BMP, so same_pixels also checks that the
        // result gained no alpha channel.
        const auto image = sample(7, 5, std::string(type) == "png");
        const auto bytes = encoded(image.get(), type);
        ASSERT_TRUE(bytes) << type;
        const auto result = png_from_clipboard(std::string("image/") + type, bytes.get());
        const auto* png = std::get_if<PastedPng>(&result);
        ASSERT_TRUE(png) << type;
        EXPECT_EQ(png->width, 7);
        EXPECT_EQ(png->height, 5);
        EXPECT_EQ(png->png.substr(0, 8), "\x89PNG\r\n\x1a\n") << type;
        EXPECT_TRUE(same_pixels(png->png, image.get())) << type;
    }
}

TEST(ClipboardImage, ALargerImageIsRefusedFromItsSizeAlone) {
    const auto image = sample(40, 30);
    const auto bytes = encoded(image.get(), "png");
    ASSERT_TRUE(bytes);
    // The third argument bounds the number of pixels. The image has 1200, so a bound of 1199
    // refuses it, and the check below shows that a bound of exactly 1200 lets it through.
    auto result = png_from_clipboard("image/png", bytes.get(), 40 * 30 - 1);
    ASSERT_TRUE(std::holds_alternative<ImageTooLarge>(result));
    EXPECT_EQ(std::get<ImageTooLarge>(result).width, 40);
    EXPECT_EQ(std::get<ImageTooLarge>(result).height, 30);
    EXPECT_TRUE(
        std::holds_alternative<PastedPng>(png_from_clipboard("image/png", bytes.get(), 40 * 30)));

    // A header that claims 60000 x 60000 pixels (14 GB decoded) is all it takes: the image is
    // refused at the default bound before any pixel is read.
    gsize size = 0;
    // The data belongs to the GBytes, which is immutable, so the header is changed in a copy.
    const auto* data = static_cast<const unsigned char*>(g_bytes_get_data(bytes.get(), &size));
    std::vector<unsigned char> png(data, data + size);
    // A PNG starts with 8 signature bytes, then the IHDR chunk: 4 bytes of length, 4 of type, then
    // the width at 16 and the height at 20.
    put_be32(png, 16, 60000);
    put_be32(png, 20, 60000);
    // The chunk's CRC covers its type and its 13 data bytes, 17 in all from offset 12, and sits
    // right behind them at 29. It has to be computed after both sizes are written, or the header
    // would be rejected as damaged and not as too large.
    put_be32(png, 29, crc32(png.data() + 12, 17));
    const GBytesPtr claimed(g_bytes_new(png.data(), png.size()));
    result = png_from_clipboard("image/png", claimed.get());
    ASSERT_TRUE(std::holds_alternative<ImageTooLarge>(result));
    EXPECT_EQ(std::get<ImageTooLarge>(result).width, 60000);
}

TEST(ClipboardImage, WhatIsNoImageIsSaidSo) {
    // The same bytes are offered under a known and an unknown type. Both must end as NotAnImage,
    // as must an empty clipboard entry.
    const auto bytes = bytes_of("not a picture at all");
    EXPECT_TRUE(std::holds_alternative<NotAnImage>(png_from_clipboard("image/png", bytes.get())));
    EXPECT_TRUE(
        std::holds_alternative<NotAnImage>(png_from_clipboard("image/x-unknown", bytes.get())));
    EXPECT_TRUE(
        std::holds_alternative<NotAnImage>(png_from_clipboard("image/png", bytes_of("").get())));
}

TEST(ClipboardImage, TheTargetAskedForIsPngWhenOffered) {
    // PNG wins wherever it stands in the list. Otherwise the first offered image type that can be
    // used is taken, so image/x-unknown is passed over for the image/jpeg behind it. An empty
    // target means there is nothing to ask for, which is also the answer to an empty offer.
    const struct {
        std::vector<std::string> offered;
        std::string target;
    } cases[] = {
        {{"image/bmp", "image/png", "TARGETS"}, "image/png"},
        {{"TARGETS", "image/bmp", "image/jpeg"}, "image/bmp"},
        {{"image/x-unknown", "image/jpeg"}, "image/jpeg"},
        {{"UTF8_STRING", "text/html"}, ""},
        {{"image/x-unknown"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(image_target(c.offered), c.target) << ::testing::PrintToString(c.offered);
    }
}

}  // namespace
}  // namespace webshell::gtk
