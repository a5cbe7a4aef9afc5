/*
 * Compresses a tightly packed pixel buffer into a PNG held in a byte vector. The two public
 * functions differ just in the channel count they hand to png_encode, which checks the sizes, lets
 * libpng push its output through append_bytes and destroys the libpng structs on success and on
 * failure alike.
 */
#include "export/png_encode.h"

#include <png.h>

#include <csetjmp>

namespace norvane {

namespace {
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void no_flush(png_structp) {}
}  // namespace

namespace {
std::optional<std::vector<std::uint8_t>> png_encode(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                    std::uint32_t height, std::uint32_t channels) {
  // A zero side has to be refused here, because with an empty span it would pass the size test
  // below.
  if (width == 0 || height == 0 || width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX) return std::nullopt;
  // The row loop reads by stride alone, so this test keeps it inside the span: 2 × 2 pixels need
  // exactly 12 bytes as RGB and 16 as RGBA.
  if (pixels.size() != std::size_t{width} * height * channels) return std::nullopt;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return std::nullopt;
  }
  // Declared before the jump point: libpng's errors return here with it intact.
  std::vector<std::uint8_t> out;
  // No error handler was given, so a libpng error in any call below jumps back to this point,
  // where setjmp then returns nonzero.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::nullopt;
  }
  png_set_write_fn(png, &out, append_bytes, no_flush);
  png_set_IHDR(png, info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = std::size_t{width} * channels;
  for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(pixels.data() + y * stride));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}
}  // namespace

std::optional<std::vector<std::uint8_t>> png_encode_rgb(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                        std::uint32_t height) {
  return png_encode(pixels, width, height, 3);
}

std::optional<std::vector<std::uint8_t>> png_encode_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                         std::uint32_t height) {
  return png_encode(pixels, width, height, 4);
}

}  // namespace norvane
