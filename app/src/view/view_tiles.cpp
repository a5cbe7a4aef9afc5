/*
 * Works out which pixels the page view draws and which it still has to ask for, takes in finished
 * renders and keeps the caches bounded. plan_page_pixels draws what the caches hold and lists
 * requests for the rest; view_store_render files each result as a preview or a tile;
 * trim_page_cache drops what exceeds the limits. They work on one ViewState: the plan records the
 * pixel scale that the budget is computed from, and stamps drawn tiles with the draw count that
 * later decides which go first. A failed page is remembered with its version, which stops further
 * requests for it until the version changes.
 */
#include "view/view_tiles.h"

#include <algorithm>
#include <cmath>
#include <compare>

#include <fmt/format.h>

namespace norvane {

std::uint32_t round_to_u32(double v) {
  // Written as a negation so that NaN gives 0 too, along with zero and negative values.
  if (!(v > 0)) return 0;
  double r = std::floor(v + 0.5);
  // Checked before the cast, because converting a double that does not fit the integer type is
  // undefined.
  if (r >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

RenderRequest preview_request(std::uint64_t doc_id, std::uint64_t page, std::uint64_t version, const PageInfo& info,
                              bool dark) {
  PageSize s = displayed_size(info);
  // At least 1, as the width is divided by below.
  double w = std::max<double>(s.width, 1.0);
  RenderRequest r;
  r.doc_id = doc_id;
  r.page = page;
  r.version = version;
  // Zoom is in thousandths. A page 600 wide and 800 high gets 480 / 600 * 1000 = 800, and a
  // preview 640 high.
  r.zoom = round_to_u32(kPreviewWidth / w * 1000.0);
  // This value in x marks the request as a preview; view_store_render tells the two kinds apart by
  // it.
  r.x = RenderRequest::kPreviewX;
  r.y = 0;
  r.width = kPreviewWidth;
  // A very long page is capped: 600 by 6000 would need 4800 rows and gets 4000.
  r.height = std::clamp<std::uint32_t>(round_to_u32(s.height * double(kPreviewWidth) / w), 1, 4000);
  r.dark = dark;
  return r;
}

std::vector<TilePlace> slot_tiles(const PageSlot& slot, const ViewRect& view, float f, std::uint64_t doc_id,
                                  std::uint64_t version, bool dark) {
  std::vector<TilePlace> out;
  // On a quarter-turned page the slot's vertical extent runs across the screen, so width and
  // height change places.
  float dw = quarter_turned(slot.rotation) ? slot.y1 - slot.y0 : slot.x1 - slot.x0;
  float dh = quarter_turned(slot.rotation) ? slot.x1 - slot.x0 : slot.y1 - slot.y0;
  // P and Q are the size of the whole page in physical pixels, the frame in which the tile
  // positions below are counted.
  const std::uint32_t P = std::max<std::uint32_t>(round_to_u32(double(dw) * slot.scale * f), 1);
  const std::uint32_t Q = std::max<std::uint32_t>(round_to_u32(double(dh) * slot.scale * f), 1);
  // Up to here the 480-wide preview has nearly as many pixels as the page covers, so tiles would
  // add little.
  if (P < 490) return out;
  float left = std::max(slot.min_x, view.min_x), right = std::min(slot.max_x, view.max_x);
  float top = std::max(slot.min_y, view.min_y), bottom = std::min(slot.max_y, view.max_y);
  if (right - left <= 0 || bottom - top <= 0) return out;
  // Rounds down to the tile grid, 1300 to 1024 for instance. The grid is fixed to the page and not
  // to the view, so scrolling at one zoom asks for the same tiles again and finds them in the
  // cache.
  auto start = [](float v) {
    double d = std::max(0.0, double(v));
    return static_cast<std::uint64_t>(d / kTileSize) * kTileSize;
  };
  std::uint64_t x0 = start((left - slot.min_x) * f), y0 = start((top - slot.min_y) * f);
  // Rounded up so that a partly visible last pixel is covered, then held to the page, which also
  // keeps P - x below from wrapping.
  std::uint64_t x1 = std::min<std::uint64_t>(round_to_u32(std::ceil(double(right - slot.min_x) * f)), P);
  std::uint64_t y1 = std::min<std::uint64_t>(round_to_u32(std::ceil(double(bottom - slot.min_y) * f)), Q);
  const std::uint32_t zoom = round_to_u32(1000.0 * slot.scale * f);
  for (std::uint64_t y = y0; y < y1; y += kTileSize) {
    for (std::uint64_t x = x0; x < x1; x += kTileSize) {
      RenderRequest r;
      r.doc_id = doc_id;
      r.page = slot.page;
      r.version = version;
      r.zoom = zoom;
      r.x = static_cast<std::uint32_t>(x);
      r.y = static_cast<std::uint32_t>(y);
      // The last tile of a row is cut at the page edge: with P = 1200 the widths are 512, 512 and
      // 176.
      r.width = static_cast<std::uint32_t>(std::min<std::uint64_t>(kTileSize, P - x));
      r.height = static_cast<std::uint32_t>(std::min<std::uint64_t>(kTileSize, Q - y));
      r.dark = dark;
      float sx = slot.min_x + float(x) / f, sy = slot.min_y + float(y) / f;
      out.push_back({r, ViewRect{sx, sy, sx + float(r.width) / f, sy + float(r.height) / f}});
    }
  }
  return out;
}

bool preview_is_current(const ViewState& view, std::uint64_t page, std::uint64_t version) {
  auto it = view.preview_cache.find(page);
  return it != view.preview_cache.end() && it->second.request.version == version &&
         it->second.request.dark == view.dark_render;
}

bool render_failed(const ViewState& view, std::uint64_t page, std::uint64_t version) {
  auto it = view.failed_pages.find(page);
  return it != view.failed_pages.end() && it->second == version;
}

PagePixels plan_page_pixels(ViewState& view, std::span<const PageInfo> pages, std::uint64_t doc_id,
                            std::uint64_t version, float f) {
  PagePixels out;
  view.pixel_scale = f;
  // Failures of an older version no longer hold.
  std::erase_if(view.failed_pages, [&](const auto& e) { return e.second != version; });
  std::erase_if(view.unloadable_pages, [&](const auto& e) { return e.second != version; });
  auto failed = [&](std::uint64_t page) { return view.failed_pages.count(page) != 0; };
  auto preview_current = [&](std::uint64_t page) { return preview_is_current(view, page, version); };

  struct Wanted {
    RenderRequest request;
    float priority;
  };
  std::vector<Wanted> tiles;
  const ViewRect& v = view.view_rect;
  const float cx = (v.min_x + v.max_x) / 2, cy = (v.min_y + v.max_y) / 2;
  for (const PageSlot& slot : view.slots) {
    if (slot.page >= pages.size()) continue;
    auto it = view.preview_cache.find(slot.page);
    // Drawn even when its version or Dark Pages state is out of date, so the page is not blank
    // while the new preview is on its way.
    if (it != view.preview_cache.end() && it->second.texture) {
      out.quads.push_back({it->second.texture.id(), ViewRect{slot.min_x, slot.min_y, slot.max_x, slot.max_y}});
    }
    // Placed after the preview quad: a failed page keeps showing the preview it has, but asks for
    // nothing and draws no tiles.
    if (failed(slot.page)) continue;
    if (!preview_current(slot.page))
      out.requests.push_back(preview_request(doc_id, slot.page, version, pages[slot.page], view.dark_render));
    for (TilePlace& t : slot_tiles(slot, v, f, doc_id, version, view.dark_render)) {
      auto hit = view.tile_cache.find(t.request);
      if (hit != view.tile_cache.end()) {
        hit->second.stamp = view.draw_count;
        out.quads.push_back({hit->second.texture.id(), t.rect});
      } else {
        // The squared distance sorts the same way as the distance itself, without a square root.
        float dx = (t.rect.min_x + t.rect.max_x) / 2 - cx, dy = (t.rect.min_y + t.rect.max_y) / 2 - cy;
        tiles.push_back({t.request, dx * dx + dy * dy});
      }
    }
  }
  // Previews of the pages just before and after the ones on screen, ready for scrolling.
  if (!pages.empty() && (view.layout == PageLayout::Continuous || view.layout == PageLayout::TwoPagesContinuous)) {
    // With nothing laid out, pages 0 to 2 are prepared. With pages 5 and 6 on screen the range is
    // 3 to 8, and those having a slot are skipped as already handled above.
    std::uint64_t from = 0, to = std::min<std::uint64_t>(2, pages.size() - 1);
    if (!view.slots.empty()) {
      from = view.slots.front().page >= 2 ? view.slots.front().page - 2 : 0;
      to = std::min<std::uint64_t>(view.slots.back().page + 2, pages.size() - 1);
    }
    for (std::uint64_t p = from; p <= to; ++p) {
      if (preview_current(p) || failed(p) || slot_of_page(view.slots, p)) continue;
      out.requests.push_back(preview_request(doc_id, p, version, pages[p], view.dark_render));
    }
  }
  // strong_order ranks every float, NaN included, where a plain < could break the ordering the
  // sort relies on. Stability keeps equally distant tiles in slot and row order.
  std::stable_sort(tiles.begin(), tiles.end(),
                   [](const Wanted& a, const Wanted& b) { return std::strong_order(a.priority, b.priority) < 0; });
  for (Wanted& t : tiles) out.requests.push_back(t.request);
  view.renders_wanted = out.requests.size();
  return out;
}

namespace {

// Four bytes per pixel, widened to 64 bits before multiplying.
std::uint64_t request_bytes(const RenderRequest& r) { return std::uint64_t(r.width) * r.height * 4; }

std::uint64_t page_distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

PageCacheBudget page_cache_budget(const ViewState& view, std::uint64_t shown_pages) {
  PageCacheBudget b;
  const double w = double(view.view_rect.max_x - view.view_rect.min_x) * view.pixel_scale;
  const double h = double(view.view_rect.max_y - view.view_rect.min_y) * view.pixel_scale;
  if (!(w >= 1 && h >= 1)) return b;  // not laid out yet: only the counts bound the caches
  // For a view of 1000 by 1000 physical pixels a screen is 4,000,000 bytes and a tile 1,048,576,
  // which makes a tile budget of 16,194,304.
  const std::uint64_t screen = std::uint64_t(w) * std::uint64_t(h) * 4;
  const std::uint64_t tile = std::uint64_t(kTileSize) * kTileSize * 4;
  // Tiles of the visible part plus one screen either way, and the tiles cut by its edges.
  b.tile_bytes = 3 * screen + 4 * tile;
  // Previews of the visible pages plus as many either way, and the two ready either side.
  std::uint64_t tallest = 0;
  // Each preview is budgeted at the size of the largest one held, and at no less than a 480 by 480
  // square. With two pages shown and no larger preview, that is 10 * 921,600 = 9,216,000 bytes.
  for (const auto& [page, entry] : view.preview_cache) tallest = std::max(tallest, request_bytes(entry.request));
  const std::uint64_t shown = std::max<std::uint64_t>({view.slots.size(), shown_pages, 1});
  b.preview_bytes =
      (3 * shown + 4) * std::max<std::uint64_t>(tallest, std::uint64_t(kPreviewWidth) * kPreviewWidth * 4);
  return b;
}

void trim_page_cache(ViewState& view, std::uint64_t current_page, std::uint64_t shown_pages) {
  const PageCacheBudget budget = page_cache_budget(view, shown_pages);
  // The pages shown at once, and as many either side, always fit.
  const std::size_t preview_limit = std::max<std::size_t>(kPreviewCacheLimit, 3 * shown_pages + 4);
  {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> order;  // (page, bytes), nearest first
    std::uint64_t total = 0;
    for (const auto& [page, entry] : view.preview_cache) {
      order.emplace_back(page, request_bytes(entry.request));
      total += order.back().second;
    }
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
      return page_distance(a.first, current_page) < page_distance(b.first, current_page);
    });
    // Drops from the back, the farthest page first, until both the count and the bytes fit;
    // `order` and `total` have to shrink together with the cache.
    while (!order.empty() && (order.size() > preview_limit || total > budget.preview_bytes)) {
      total -= order.back().second;
      view.preview_cache.erase(order.back().first);
      order.pop_back();
    }
  }
  {
    // Farthest page first; on one page, the tile drawn longest ago first.
    std::vector<std::pair<RenderRequest, std::uint64_t>> order;  // (tile, stamp), the first to go first
    std::uint64_t total = 0;
    for (const auto& [req, entry] : view.tile_cache) {
      // Requests are copied, so erasing from the cache below does not disturb this list.
      order.emplace_back(req, entry.stamp);
      total += request_bytes(req);
    }
    // Leaves the whole function, so a step added after the tiles would be skipped whenever they
    // fit.
    if (order.size() <= kTileCacheLimit && total <= budget.tile_bytes) return;
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
      std::uint64_t da = page_distance(a.first.page, current_page), db = page_distance(b.first.page, current_page);
      // With page 5 current, tiles of page 9 (distance 4) go before those of page 2 (distance 3).
      if (da != db) return da > db;
      return a.second < b.second;
    });
    std::size_t left = order.size();
    for (const auto& [req, stamp] : order) {
      if (left <= kTileCacheLimit && total <= budget.tile_bytes) break;
      total -= request_bytes(req);
      view.tile_cache.erase(req);
      --left;
    }
  }
}

void view_store_render(ViewState& view, Gui& gui, RenderResult&& result) {
  const RenderRequest& r = result.request;
  if (result.page_unloadable) view.unloadable_pages[r.page] = r.version;
  const std::size_t want = std::size_t(r.width) * r.height * 4;
  // The empty check is needed by itself: a request of zero width or height wants 0 bytes, which
  // the size check would let through.
  if (result.pixels.empty() || result.pixels.size() < want) {
    view.failed_pages[r.page] = r.version;
    return;
  }
  Texture tex = gui.load_texture(fmt::format("t{}-{}-{}-{}-{}", r.doc_id, r.page, r.zoom, r.x, r.y),
                                 static_cast<int>(r.width), static_cast<int>(r.height), result.pixels.data());
  // A texture that could not be made counts as a failed render, or the page would be asked for
  // again each frame.
  if (!tex) {
    view.failed_pages[r.page] = r.version;
    return;
  }
  if (r.x == RenderRequest::kPreviewX) {
    // Replaces the page's older preview, so there is one per page, while tiles are keyed by their
    // whole request.
    view.preview_cache[r.page] = PreviewEntry{r, std::move(tex)};
  } else {
    // A new tile is stamped as if just drawn, which puts it among the last of its page to be
    // dropped.
    view.tile_cache[r] = TileEntry{std::move(tex), view.draw_count};
  }
}

}  // namespace norvane
