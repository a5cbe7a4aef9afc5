/*
 * Checks how waiting render requests are joined into one wide band and how the band's pixels are
 * cut back into tiles. gather_band takes a first request and a waiting list, moves the neighbours
 * that fit into the band and leaves the others waiting. cut_band then splits the drawn RGBA buffer
 * into one buffer per part, in the order of the parts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pdf/render_bands.h"

namespace norvane {
namespace {

// The defaults put every tile in the same row, page and zoom, so a case states just what sets it
// apart.
RenderRequest tile(std::uint32_t x, std::uint32_t y = 0, std::uint32_t width = 512) {
  return RenderRequest{
      .doc_id = 1, .page = 2, .version = 3, .zoom = 1250, .x = x, .y = y, .width = width, .height = 512};
}

// Takes the request by value, so the change touches a copy.
template <typename F>
RenderRequest changed(RenderRequest r, F change) {
  change(r);
  return r;
}

TEST(RenderBands, ARowsWaitingNeighboursJoinTheBandAndNothingElse) {
  struct Case {
    const char* what;
    RenderRequest first;
    std::vector<RenderRequest> waiting;
    std::uint32_t x, width;   // the band's
    std::size_t parts, left;  // tiles in the band, requests left waiting
  };
  // In the second case 512 + 512 + 56 = 1080 pixels join, and the tile one row down stays. In the
  // last, the right tile ends at exactly 2^32, which wraps to 0 in 32 bits, yet both must still
  // join.
  const std::vector<Case> cases = {
      {"alone", tile(512), {}, 512, 512, 1, 0},
      {"both sides, out of order, the last one narrower",
       tile(512),
       {tile(1024, 0, 56), tile(0), tile(512, 512)},
       0,
       1080,
       3,
       1},
      {"a gap is not crossed", tile(0), {tile(1024)}, 0, 512, 1, 1},
      {"other page, version, zoom, theme or document",
       tile(0),
       {changed(tile(512), [](RenderRequest& r) { r.page = 9; }),
        changed(tile(512), [](RenderRequest& r) { r.version = 4; }),
        changed(tile(512), [](RenderRequest& r) { r.zoom = 2000; }),
        changed(tile(512), [](RenderRequest& r) { r.dark = true; }),
        changed(tile(512), [](RenderRequest& r) { r.doc_id = 7; }),
        changed(tile(512), [](RenderRequest& r) { r.height = 100; })},
       0,
       512,
       1,
       6},
      {"a preview stays alone",
       changed(tile(0), [](RenderRequest& r) { r.x = RenderRequest::kPreviewX; }),
       {tile(0)},
       RenderRequest::kPreviewX,
       512,
       1,
       1},
      {"no wider than the bound",
       tile(0),
       {tile(512), tile(1024), tile(1536), tile(2048), tile(2560), tile(3072), tile(3584), tile(4096)},
       0,
       kMaxBandWidth,
       8,
       1},
      {"a tile at the edge of 32 bits", tile(0xFFFFFE00u), {tile(0xFFFFFC00u)}, 0xFFFFFC00u, 1024, 2, 0},
  };
  for (const Case& c : cases) {
    // gather_band removes what it joins from the list, so it works on a copy of the constant case.
    std::vector<RenderRequest> waiting = c.waiting;
    const RenderBand band = gather_band(c.first, waiting);
    EXPECT_EQ(band.whole.x, c.x) << c.what;
    EXPECT_EQ(band.whole.width, c.width) << c.what;
    EXPECT_EQ(band.parts.size(), c.parts) << c.what;
    EXPECT_EQ(waiting.size(), c.left) << c.what;
    // Parts must run left to right without gaps, whatever order they waited in.
    for (std::size_t i = 1; i < band.parts.size(); ++i)
      EXPECT_EQ(band.parts[i].x, band.parts[i - 1].x + band.parts[i - 1].width) << c.what;
  }
}

TEST(RenderBands, TheBandIsCutIntoItsTilesPixels) {
  std::vector<RenderRequest> waiting = {tile(2, 0, 3)};
  RenderRequest first = tile(0, 0, 2);
  // Both heights change together, as tiles of different heights don't join.
  first.height = waiting[0].height = 2;
  const RenderBand band = gather_band(first, waiting);
  ASSERT_EQ(band.whole.width, 5u);
  // Pixel (x, y) of the band holds x + 10 y in each byte.
  std::vector<std::uint8_t> px;
  // Row 0 holds 0 to 4 and row 1 holds 10 to 14, so a value tells which column and row it came
  // from.
  for (std::uint8_t y = 0; y < 2; ++y)
    for (std::uint8_t x = 0; x < 5; ++x) px.insert(px.end(), 4, static_cast<std::uint8_t>(x + 10 * y));
  const auto cut = cut_band(band, px);
  ASSERT_EQ(cut.size(), 2u);
  // The four bytes of a pixel are equal, so the first stands for it.
  auto values = [](const std::vector<std::uint8_t>& p) {
    std::vector<int> v;
    for (std::size_t i = 0; i < p.size(); i += 4) v.push_back(p[i]);
    return v;
  };
  // Each tile takes its own columns from both rows: 0 and 1 for the first, 2 to 4 for the second.
  EXPECT_EQ(values(cut[0]), (std::vector<int>{0, 1, 10, 11}));
  EXPECT_EQ(values(cut[1]), (std::vector<int>{2, 3, 4, 12, 13, 14}));
}

}  // namespace
}  // namespace norvane
