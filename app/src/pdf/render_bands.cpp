/*
 * Grows a band outward from one tile request by pulling adjoining requests out of the waiting
 * list, and later copies each tile's rectangle back out of the band's drawn pixels. Cutting takes
 * its offsets from what gathering set up: the parts lie inside the whole, share its height and are
 * sorted by x.
 */
#include "pdf/render_bands.h"

#include <algorithm>
#include <cstring>

namespace norvane {

namespace {

// The preview test looks at `b` alone, because gather_band has already returned when `first` is a
// preview.
bool same_row(const RenderRequest& a, const RenderRequest& b) {
  return a.doc_id == b.doc_id && a.page == b.page && a.version == b.version && a.zoom == b.zoom && a.dark == b.dark &&
         a.y == b.y && a.height == b.height && b.x != RenderRequest::kPreviewX;
}

}  // namespace

RenderBand gather_band(const RenderRequest& first, std::vector<RenderRequest>& waiting) {
  RenderBand band{first, {first}};
  if (first.x == RenderRequest::kPreviewX) return band;
  // Kept in 64 bits so that x plus width can't wrap.
  std::uint64_t left = first.x, right = std::uint64_t{first.x} + first.width;
  // Each join moves an edge, so a tile passed over before may now touch: the scan restarts until a
  // full pass adds nothing. With `first` covering 0 to 512, a tile at 1024 is skipped until the
  // one at 512 has joined. Restarting also avoids the iterator that erase made invalid.
  for (bool grew = true; grew;) {
    grew = false;
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
      const RenderRequest& r = *it;
      if (!same_row(first, r) || r.width == 0) continue;
      const std::uint64_t x = r.x, end = x + r.width;
      const bool joins = x == right || end == left;
      if (!joins || std::max(right, end) - std::min(left, x) > kMaxBandWidth) continue;
      left = std::min(left, x);
      right = std::max(right, end);
      band.parts.push_back(r);
      waiting.erase(it);
      grew = true;
      break;
    }
  }
  std::sort(band.parts.begin(), band.parts.end(),
            [](const RenderRequest& a, const RenderRequest& b) { return a.x < b.x; });
  band.whole.x = static_cast<std::uint32_t>(left);
  band.whole.width = static_cast<std::uint32_t>(right - left);
  return band;
}

std::vector<std::vector<std::uint8_t>> cut_band(const RenderBand& band, std::span<const std::uint8_t> pixels) {
  std::vector<std::vector<std::uint8_t>> out;
  out.reserve(band.parts.size());
  const std::size_t stride = std::size_t{band.whole.width} * 4;
  for (const RenderRequest& part : band.parts) {
    std::vector<std::uint8_t> px(std::size_t{part.width} * part.height * 4);
    // A tile at x 1024 in a band that begins at 512 starts 2048 bytes into each band row.
    const std::size_t row = std::size_t{part.width} * 4, from = std::size_t{part.x - band.whole.x} * 4;
    for (std::uint32_t y = 0; y < part.height; ++y)
      std::memcpy(px.data() + y * row, pixels.data() + y * stride + from, row);
    out.push_back(std::move(px));
  }
  return out;
}

}  // namespace norvane
