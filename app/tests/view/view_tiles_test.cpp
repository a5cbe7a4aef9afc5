/*
 * Checks how page pictures are requested, stored and dropped. view_layout places the pages in
 * slots, plan_page_pixels compares the slots with the caches and returns requests and quads to
 * draw, view_store_render puts results into the caches, and trim_page_cache cuts these down around
 * a page. Layout has to come before planning, since planning works from its slots. The results are
 * made by hand, so no PDF is rendered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "headless_gui.h"
#include "test_support.h"
#include "view/view_layout.h"
#include "view/view_tiles.h"

namespace norvane {
namespace {

using test::page_of_size;

// The slot's box is the page size times the scale; the unscaled size is kept beside it.
PageSlot slot_at_origin(float w, float h, float scale, std::uint64_t index = 0) {
  return PageSlot{0, 0, w * scale, h * scale, index, scale, 0, 0, w, h, 0};
}

// A result without pixels plays a failed render. Pixels take four bytes each, and the cast to
// size_t comes first so that the product is not computed in 32 bits.
RenderResult result_for(const RenderRequest& r, bool with_pixels) {
  RenderResult out;
  out.request = r;
  if (with_pixels) out.pixels.assign(std::size_t(r.width) * r.height * 4, 200);
  return out;
}

TEST(ViewTiles, PreviewRequests) {
  struct Case {
    PageInfo info;
    std::uint32_t zoom, width, height;
  };
  // Previews are 480 wide and zoom is in thousandths: 480 / 612 gives 784, and 792 points become
  // 621 pixels. Height is capped at 4000. A quarter turn swaps the sides, so 480 / 792 gives 606.
  // A width of 0 counts as 1, hence 480000 and no division by zero.
  for (Case c : {Case{page_of_size(612, 792), 784, 480, 621}, Case{page_of_size(10, 200000), 48000, 480, 4000},
                 Case{page_of_size(612, 792, 90), 606, 480, 371}, Case{page_of_size(0, 50), 480000, 480, 4000}}) {
    RenderRequest r = preview_request(7, 3, 9, c.info, true);
    EXPECT_EQ(r.zoom, c.zoom);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.x, RenderRequest::kPreviewX);
    EXPECT_EQ(r.y, 0u);
    EXPECT_TRUE(r.dark);
    EXPECT_EQ(r.version, 9u);
  }
  // Rounding saturates at both ends of the 32-bit range instead of wrapping, and a half goes up.
  EXPECT_EQ(round_to_u32(-3), 0u);
  EXPECT_EQ(round_to_u32(1e12), 4294967295u);
  EXPECT_EQ(round_to_u32(2.5), 3u);
}

TEST(ViewTiles, TilesCoverTheVisiblePart) {
  ViewRect view{0, 0, 2000, 2000};
  // 489 physical pixels wide: no tiles; 490: one column 490 wide.
  EXPECT_TRUE(slot_tiles(slot_at_origin(612, 792, 489.0f / 612), view, 1, 1, 1, false).empty());
  auto one = slot_tiles(slot_at_origin(612, 792, 490.0f / 612), view, 1, 1, 1, false);
  ASSERT_FALSE(one.empty());
  for (const TilePlace& t : one) {
    EXPECT_EQ(t.request.x, 0u);
    EXPECT_EQ(t.request.width, 490u);
  }
  // 1300 × 1700 pixels fully in view: 3 × 4 tiles, the last column 276 wide and the last row 164 high.
  auto tiles = slot_tiles(slot_at_origin(1300, 1700, 1), view, 1, 1, 1, false);
  // Tiles are 512 pixels square and listed row by row, so index 2 ends the first row and index 11
  // is the bottom right corner.
  ASSERT_EQ(tiles.size(), 12u);
  EXPECT_EQ(tiles[2].request.x, 1024u);
  EXPECT_EQ(tiles[2].request.width, 276u);
  EXPECT_EQ(tiles[11].request.y, 1536u);
  EXPECT_EQ(tiles[11].request.height, 164u);
  EXPECT_EQ(tiles[11].request.zoom, 1000u);
  // At two physical pixels per GUI pixel a tile covers 256 GUI pixels.
  auto hidpi = slot_tiles(slot_at_origin(650, 850, 1), view, 2, 1, 1, false);
  // 650 × 850 GUI pixels are 1300 × 1700 physical ones, hence the same 12 tiles. The request
  // counts physical pixels, while the rectangle is in GUI pixels.
  ASSERT_EQ(hidpi.size(), 12u);
  EXPECT_EQ(hidpi[0].request.zoom, 2000u);
  EXPECT_FLOAT_EQ(hidpi[1].rect.min_x, 256);
  // Only rows and columns that meet the view.
  auto part = slot_tiles(slot_at_origin(1300, 1700, 1), ViewRect{600, 600, 900, 1100}, 1, 1, 1, false);
  // The view's x range 600 to 900 lies within the column from 512 to 1024, and its y range 600 to
  // 1100 crosses the row border at 1024: one column, two rows.
  ASSERT_EQ(part.size(), 2u);
  EXPECT_EQ(part[0].request.x, 512u);
  EXPECT_EQ(part[0].request.y, 512u);
  EXPECT_EQ(part[1].request.y, 1024u);
}

// Storing a render creates a texture, which needs a Gui; the headless one provides it without a
// window.
class ViewPixels : public ::testing::Test {
 protected:
  test::HeadlessGui headless;
  Gui& gui() { return *headless.gui; }
};

TEST_F(ViewPixels, PreviewsFirstThenTilesNearestTheCentre) {
  std::vector<PageInfo> pages(1, page_of_size(1300, 1700));
  ViewState v;
  v.zoom = ZoomMode::scale(0.75f);  // 1 pixel per point
  v.first_layout = false;
  view_layout(v, pages, ViewRect{0, 0, 1400, 800}, 1);
  PagePixels px = plan_page_pixels(v, pages, 1, 1, 1);
  ASSERT_GE(px.requests.size(), 2u);
  EXPECT_EQ(px.requests[0].x, RenderRequest::kPreviewX);
  const ViewRect& view = v.view_rect;
  const PageSlot& s = v.slots[0];
  // Adding a tile's pixel offset to the slot's position works here because one physical pixel is
  // one GUI pixel. Squared distances are enough for comparing order.
  auto dist = [&](const RenderRequest& r) {
    float cx = s.min_x + r.x + r.width / 2.0f - (view.min_x + view.max_x) / 2;
    float cy = s.min_y + r.y + r.height / 2.0f - (view.min_y + view.max_y) / 2;
    return cx * cx + cy * cy;
  };
  // Request 0 is the preview, so the first pair compared is 1 and 2.
  for (std::size_t i = 2; i < px.requests.size(); ++i) EXPECT_LE(dist(px.requests[i - 1]), dist(px.requests[i]));
  // Nothing has been stored yet, so there is nothing to draw.
  EXPECT_TRUE(px.quads.empty());
}

TEST_F(ViewPixels, ResultsFillTheCachesAndOldPreviewsStayUntilReplaced) {
  std::vector<PageInfo> pages(3, page_of_size(612, 792));
  ViewState v;
  v.first_layout = false;
  v.zoom = ZoomMode::scale(0.25f);
  view_layout(v, pages, ViewRect{0, 0, 1000, 800}, 1);
  ASSERT_EQ(v.slots.size(), 3u);
  PagePixels first = plan_page_pixels(v, pages, 5, 1, 1);
  // At this zoom a page is 612 × 0.25 × 96 / 72 = 204 pixels wide, well below the preview's 480.
  ASSERT_EQ(first.requests.size(), 3u);  // small pages: previews only
  for (const RenderRequest& r : first.requests) view_store_render(v, gui(), result_for(r, true));
  EXPECT_EQ(v.preview_cache.size(), 3u);
  // The name ends in the zoom 784, the x that marks a preview and y 0.
  EXPECT_EQ(v.preview_cache.at(1).texture.name(), "t5-1-784-4294967295-0");
  PagePixels settled = plan_page_pixels(v, pages, 5, 1, 1);
  EXPECT_TRUE(settled.requests.empty());
  EXPECT_EQ(settled.quads.size(), 3u);

  // After an edit the old previews are still drawn while new ones are asked for.
  PagePixels edited = plan_page_pixels(v, pages, 5, 2, 1);
  EXPECT_EQ(edited.quads.size(), 3u);
  EXPECT_EQ(edited.requests.size(), 3u);
}

TEST_F(ViewPixels, AFailedRenderIsNotAskedForAgainUntilTheVersionChanges) {
  std::vector<PageInfo> pages(2, page_of_size(612, 792));
  ViewState v;
  v.first_layout = false;
  v.zoom = ZoomMode::scale(0.25f);
  view_layout(v, pages, ViewRect{0, 0, 1000, 800}, 1);
  PagePixels px = plan_page_pixels(v, pages, 5, 1, 1);
  ASSERT_EQ(px.requests.size(), 2u);
  // The first fails; the one after it is still stored.
  view_store_render(v, gui(), result_for(px.requests[0], false));
  view_store_render(v, gui(), result_for(px.requests[1], true));
  EXPECT_EQ(v.preview_cache.count(1), 1u);
  // The failure has to be remembered, or each new plan would ask for the same page again.
  PagePixels again = plan_page_pixels(v, pages, 5, 1, 1);
  EXPECT_TRUE(again.requests.empty());
  PagePixels next_version = plan_page_pixels(v, pages, 5, 2, 1);
  // Both pages are asked for: the stored preview is out of date, and the failure counted for
  // version 1 alone.
  EXPECT_EQ(next_version.requests.size(), 2u);
}

TEST_F(ViewPixels, NearbyPreviewsInContinuousLayoutsOnly) {
  std::vector<PageInfo> pages(100, page_of_size(612, 792));
  ViewState v;
  v.first_layout = false;
  v.zoom = ZoomMode::scale(0.25f);
  ViewRect area{0, 0, 400, 600};
  v.pending_jump = PageJump{50, 0.1f};  // page 49 scrolled just out of view
  view_layout(v, pages, area, 1);
  ASSERT_EQ(v.slots.front().page, 50u);
  ASSERT_EQ(v.slots.back().page, 52u);
  PagePixels px = plan_page_pixels(v, pages, 1, 1, 1);
  std::vector<std::uint64_t> asked;
  for (const RenderRequest& r : px.requests) asked.push_back(r.page);
  // Visible pages come first, then two neighbours before them and two after.
  EXPECT_EQ(asked, (std::vector<std::uint64_t>{50, 51, 52, 48, 49, 53, 54}));

  v.layout = PageLayout::Single;
  v.pending_jump = PageJump{50, 0};
  view_layout(v, pages, area, 1);
  px = plan_page_pixels(v, pages, 1, 1, 1);
  ASSERT_EQ(px.requests.size(), 1u);
  EXPECT_EQ(px.requests[0].page, 50u);
}

TEST_F(ViewPixels, CachesStayBounded) {
  ViewState v;
  for (std::uint64_t p = 0; p < 130; ++p) {
    RenderRequest r = preview_request(1, p, 1, page_of_size(612, 792), false);
    view_store_render(v, gui(), result_for(r, true));
  }
  // The limit is 120 previews, so ten of the 130 must go.
  trim_page_cache(v, 64);
  ASSERT_EQ(v.preview_cache.size(), 120u);
  // The ten pages farthest from 64 are 0..4 and 125..129 (distances 60..64), give or take one tie.
  for (std::uint64_t p : {0u, 1u, 2u, 3u, 126u, 127u, 128u, 129u}) EXPECT_EQ(v.preview_cache.count(p), 0u) << p;
  // Pages 5 and 123 are both 59 away and must stay. Pages 4 and 124 tie at 60 for the last place,
  // so neither is checked.
  for (std::uint64_t p : {5u, 64u, 123u}) EXPECT_EQ(v.preview_cache.count(p), 1u) << p;

  // The tiles are only 8 × 8, to reach the limit on their number without using much memory.
  for (std::uint32_t i = 0; i < 170; ++i) {
    RenderRequest r{1, 0, 1, 1000, i * 512, 0, 8, 8, false};
    // The draw count becomes the entry's stamp. With 170 tiles and room for 160, stamps 0 to 9 are
    // the oldest and go.
    v.draw_count = i;
    view_store_render(v, gui(), result_for(r, true));
  }
  trim_page_cache(v, 0);
  ASSERT_EQ(v.tile_cache.size(), 160u);
  for (const auto& [req, entry] : v.tile_cache) EXPECT_GE(entry.stamp, 10u);
  // Ten previews and ten tiles were dropped.
  const int freed = headless.platform.freed;
  EXPECT_GE(freed, 20);  // dropped entries free their textures
}

TEST_F(ViewPixels, CachesStayWithinABudgetThatFollowsTheWindow) {
  std::vector<PageInfo> pages(1000, page_of_size(612, 792));
  // Lays out a window, stores 100 previews and 100 full tiles, then trims around page 50. The trim
  // comes last because the budget depends on the layout and pixel scale.
  auto fill = [&](ViewState& v, ViewRect area, float f) {
    view_layout(v, pages, area, 1);
    v.pixel_scale = f;
    for (std::uint64_t p = 0; p < 100; ++p)
      view_store_render(v, gui(), result_for(preview_request(1, p, 1, pages[p], false), true));
    for (std::uint32_t i = 0; i < 100; ++i) {
      RenderRequest r{1, i, 1, 2000, 0, 0, kTileSize, kTileSize, false};  // one tile on each of pages 0..99
      view_store_render(v, gui(), result_for(r, true));
    }
    trim_page_cache(v, 50);
  };
  auto bytes_of = [](const ViewState& v) {
    std::uint64_t previews = 0, tiles = 0;
    for (const auto& [page, e] : v.preview_cache) previews += std::uint64_t(e.request.width) * e.request.height * 4;
    for (const auto& [r, e] : v.tile_cache) tiles += std::uint64_t(r.width) * r.height * 4;
    return std::pair{previews, tiles};
  };

  ViewState small;
  small.pending_jump = PageJump{50, 0};
  fill(small, ViewRect{0, 0, 400, 300}, 1);
  const PageCacheBudget b = page_cache_budget(small);
  auto [previews, tiles] = bytes_of(small);
  EXPECT_LE(previews, b.preview_bytes);
  EXPECT_LE(tiles, b.tile_bytes);
  // What is left are the pages nearest the current one.
  ASSERT_FALSE(small.preview_cache.empty());
  std::uint64_t lo = small.preview_cache.begin()->first, hi = small.preview_cache.rbegin()->first;
  EXPECT_LE(lo, 50u);
  EXPECT_GE(hi, 50u);
  // The span equals the count, so the pages kept form one run without gaps.
  EXPECT_EQ(hi - lo + 1, small.preview_cache.size());
  // Page numbers are unsigned, so the smaller is subtracted from the larger; 48 - 50 would wrap to
  // a huge number.
  for (const auto& [r, e] : small.tile_cache) EXPECT_LE(r.page > 50 ? r.page - 50 : 50 - r.page, 3u) << r.page;
  // Visible pages plus one screen either way still fit.
  EXPECT_GE(small.preview_cache.size(), 3 * small.slots.size());

  // A larger window (or a finer screen) keeps more.
  ViewState large;
  large.pending_jump = PageJump{50, 0};
  fill(large, ViewRect{0, 0, 1600, 1200}, 2);
  EXPECT_GT(page_cache_budget(large).tile_bytes, b.tile_bytes);
  EXPECT_GT(large.tile_cache.size(), small.tile_cache.size());
  // Not strictly more: only 100 previews were stored, and the small window may already keep them
  // all.
  EXPECT_GE(large.preview_cache.size(), small.preview_cache.size());
}

}  // namespace
}  // namespace norvane
