// A row of a page's tiles drawn as one band. PDFium reads the whole of each image a
// drawing crosses, however little of it the drawing shows, so a page of wide images
// drawn tile by tile reads each image once for every tile of its row. The tiles of a
// row that wait together (same page, version, zoom and height, side by side) are drawn
// as one band and the band cut into them: the same pixels, each image read once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pdf/worker.h"

namespace norvane {

// The widest band, in pixels: eight tiles, 8 MB of pixels at the tiles' height.
inline constexpr std::uint32_t kMaxBandWidth = 4096;

struct RenderBand {
  RenderRequest whole;               // the band's own request, over all its tiles
  std::vector<RenderRequest> parts;  // the tiles it answers, left to right
};

// The band `first` begins: `first` and the waiting tiles that join it side by side, up
// to kMaxBandWidth, taken out of `waiting`. A preview, or a tile with no waiting
// neighbour, is a band of itself alone.
RenderBand gather_band(const RenderRequest& first, std::vector<RenderRequest>& waiting);

// The band's pixels (RGBA, rows top to bottom) cut into its tiles', in the parts' order.
std::vector<std::vector<std::uint8_t>> cut_band(const RenderBand& band, std::span<const std::uint8_t> pixels);

}  // namespace norvane
