// JPEG encoding of generated pictures through TurboJPEG.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace norvane::core {

// The JPEG file of width × height pixels, rows from the top, `components` bytes a
// pixel: 3 (red, green, blue; 4:2:0 chroma) or 1 (gray). None when the encoder
// refuses (a size of 0 or from 65536 up, a pixel buffer of the wrong length).
std::optional<std::string> jpeg_encode(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                       int components, int quality);

}  // namespace norvane::core
