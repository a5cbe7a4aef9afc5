// Reading picture files: JPEG, PNG, GIF, BMP, TIFF and WebP. The header is read
// first, and a picture whose declared size is over the pixel cap is refused before
// any pixel memory is taken. Decoded pictures are 8-bit RGB or RGBA, rows from the
// top.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/expected.h"

namespace norvane {

enum class ImageFormat { Jpeg, Png, Gif, Bmp, Tiff, Webp };

// The most pixels (width × height) a picture may declare before it is decoded.
inline constexpr std::uint64_t kMaxImagePixels = 200'000'000;

// What the header tells: the format, the stored size and the orientation (1 to 8, as
// EXIF numbers it; none when the file carries none or it cannot be read).
struct ImageInfo {
  ImageFormat format = ImageFormat::Png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<int> orientation;
};

struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 3;  // 3: RGB, 4: RGBA
  std::vector<std::uint8_t> pixels;
};

// The format from the first bytes, or none.
std::optional<ImageFormat> detect_image_format(std::span<const std::uint8_t> bytes);

// The header only. Fails with "This isn’t a picture that can be read.", a decoder's
// text, or "The picture is too large (W × H pixels)." over the cap.
Expected<ImageInfo> read_image_info(std::span<const std::uint8_t> bytes);

// The whole picture, as stored (the orientation is not applied), after its header has
// passed the cap. Pictures with transparency come back RGBA, others RGB.
Expected<RgbImage> decode_image(std::span<const std::uint8_t> bytes);

// The picture turned and mirrored as an EXIF orientation asks, so that it stands upright.
// Taken by value: a picture that needs no turning is handed back without a copy.
RgbImage apply_orientation(RgbImage image, int orientation);

// An RGBA picture laid over white: each colour becomes ((255 − A) × 255 + C × A) / 255.
// An RGB picture comes back unchanged, without a copy.
RgbImage flatten_onto_white(RgbImage image);

// The resolution a JPEG's JFIF header declares in dots per inch; 72 when there is
// none or it is implausible (below 50 per inch, below 20 per centimetre).
double jfif_dpi(std::span<const std::uint8_t> bytes);

// The Orientation tag of an EXIF block (a TIFF header and its first directory).
std::optional<int> exif_orientation(std::span<const std::uint8_t> tiff);

// Whether an orientation turns the picture a quarter (its width and height swap).
constexpr bool orientation_swaps_sides(std::optional<int> orientation) {
  return orientation && *orientation >= 5 && *orientation <= 8;
}

}  // namespace norvane
