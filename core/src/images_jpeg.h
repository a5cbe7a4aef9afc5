// JPEG decoding of image data through TurboJPEG. Damaged data is a failure,
// also when the decoder could go on with a warning: no grey padding ever comes
// out of here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace norvane::core {

// What a JPEG's headers say, read without decoding any pixels.
struct JpegHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t components = 0;  // 1 (gray), 3 (colour) or 4 (CMYK or YCCK)
};

std::optional<JpegHeader> jpeg_read_header(std::span<const std::uint8_t> jpeg);

// The pixels of an 8-bit gray (components 1) or colour (3, decoded to red, green,
// blue) JPEG, width × height × components bytes, rows from the top. None when
// the data is damaged, has another component count, or is not 8-bit, or when
// the headers declare more than `max_pixels` pixels (checked before decoding).
std::optional<std::vector<std::uint8_t>> jpeg_decode(std::span<const std::uint8_t> jpeg, std::uint32_t components,
                                                     std::uint64_t max_pixels);

}  // namespace norvane::core
