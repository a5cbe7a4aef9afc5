// PNG files of RGB and RGBA pictures, made in memory with libpng's default settings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace norvane {

// An 8-bit RGB PNG of width × height pixels (3 bytes each, rows from the top); none
// when the sizes don't match the pixels or the encoder fails.
std::optional<std::vector<std::uint8_t>> png_encode_rgb(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                        std::uint32_t height);
// The same for 8-bit RGBA pixels (4 bytes each, straight alpha).
std::optional<std::vector<std::uint8_t>> png_encode_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                         std::uint32_t height);

}  // namespace norvane
