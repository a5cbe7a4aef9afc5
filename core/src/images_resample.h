// Resampling of 8-bit interleaved samples with a box filter (area average).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace norvane::core {

// The samples resized to the target size (a target side of 0 counts as 1): each
// target pixel is the rounded average of its box of source pixels, boxes tiling
// the source when shrinking and single pixels repeated when enlarging. Empty
// with 0 channels, and when the source holds fewer than source width × height ×
// channels bytes or a size overflows.
std::vector<std::uint8_t> resize_pixels(std::span<const std::uint8_t> source, std::uint32_t source_width,
                                        std::uint32_t source_height, std::uint32_t channels, std::uint32_t target_width,
                                        std::uint32_t target_height);

}  // namespace norvane::core
