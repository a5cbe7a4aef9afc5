// What pixels the page view asks the PDF thread for: a 480-pixel-wide preview of each
// page on screen and, when a page is shown larger, 512-pixel tiles of its visible part
// at the exact zoom; the caches they land in and how those stay bounded.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <imgui.h>

#include "pdf/doc.h"
#include "pdf/worker.h"
#include "ui/gui.h"
#include "view/view.h"

namespace norvane {

inline constexpr std::uint32_t kPreviewWidth = 480;
inline constexpr std::uint32_t kTileSize = 512;
inline constexpr std::size_t kPreviewCacheLimit = 120;
inline constexpr std::size_t kTileCacheLimit = 160;

// v rounded half away from zero into u32, saturating.
std::uint32_t round_to_u32(double v);

RenderRequest preview_request(std::uint64_t doc_id, std::uint64_t page, std::uint64_t version, const PageInfo& info,
                              bool dark);

// The tiles of one slot's visible part, rows top to bottom and left to right, each with
// its screen rectangle. Empty when the page is not shown wider than 489 physical pixels.
struct TilePlace {
  RenderRequest request;
  ViewRect rect;
};
std::vector<TilePlace> slot_tiles(const PageSlot& slot, const ViewRect& view, float f, std::uint64_t doc_id,
                                  std::uint64_t version, bool dark);

// A texture to draw over a screen rectangle.
struct DrawQuad {
  ImTextureID texture{};
  ViewRect rect;
};

// Per frame: what to draw for each slot (previews, then tiles over them) and the
// requests for what is missing, previews first (slot order, then nearby pages), then
// tiles nearest the view's centre first. Drawn tiles get the current draw count.
struct PagePixels {
  std::vector<DrawQuad> quads;
  std::vector<RenderRequest> requests;
};
PagePixels plan_page_pixels(ViewState& view, std::span<const PageInfo> pages, std::uint64_t doc_id,
                            std::uint64_t version, float f);

// Whether the cache holds a preview of the page at this edit version in the view's
// Dark Pages state.
bool preview_is_current(const ViewState& view, std::uint64_t page, std::uint64_t version);
// Whether the page's render came back without pixels at this edit version.
bool render_failed(const ViewState& view, std::uint64_t page, std::uint64_t version);

// How many bytes of pixels each cache may hold, following the window: the previews of
// the pages on screen plus one screen of pages either way, and the tiles of the visible
// part plus one screen either way. Before the first layout only the counts bound them.
struct PageCacheBudget {
  std::uint64_t preview_bytes = UINT64_MAX;
  std::uint64_t tile_bytes = UINT64_MAX;
};
// `shown_pages`: how many pages another view of the document (the page grid) shows
// at once, when that is more than the page view lays out.
PageCacheBudget page_cache_budget(const ViewState& view, std::uint64_t shown_pages = 0);

// Keeps the caches within their byte budgets and at most 120 previews and 160 tiles,
// dropping the pages farthest from the current page first (tiles of one page: the one
// drawn longest ago first).
void trim_page_cache(ViewState& view, std::uint64_t current_page, std::uint64_t shown_pages = 0);

// A finished render into the caches. One without pixels marks its page as failed for
// its version, so it is not asked for again until the document changes.
void view_store_render(ViewState& view, Gui& gui, RenderResult&& result);

}  // namespace norvane
