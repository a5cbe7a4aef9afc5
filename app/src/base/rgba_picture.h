// A picture in memory as the signature and placing code pass it around.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace norvane {

// Width × height pixels of 8-bit R, G, B, A (straight alpha), rows from the top.
struct RgbaPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};
using RgbaPictureRef = std::shared_ptr<const RgbaPicture>;

}  // namespace norvane
