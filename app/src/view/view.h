// The page view's state of one open document: zoom, layout, scroll, the laid-out
// page slots, the preview and tile caches, the text selection and the search.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/settings.h"
#include "pdf/worker.h"
#include "ui/gui.h"
#include "view/page_facts.h"
#include "view/view_geometry.h"
#include "view/view_search.h"
#include "view/view_select.h"

namespace norvane {

// Show a page at the next layout; `within` is the fraction of its height at the top of
// the view (1 or more: its bottom at the bottom of the view).
struct PageJump {
  std::uint64_t page = 0;
  float within = 0;
};

// Keep a page point (offset from the page's displayed top-left, in points) under a point
// of the view (offset from the view's top-left, in GUI pixels) across a zoom change. The
// view's own place counts from its corner: a bar that comes or goes above it between
// the two layouts moves the page with the view.
struct ZoomAnchor {
  float sx = 0, sy = 0;
  std::uint64_t page = 0;
  float ox = 0, oy = 0;
};

enum class ViewDrag : std::uint32_t { None = 0, Pan = 1, Select = 2, VerticalBar = 3, HorizontalBar = 4 };

struct PreviewEntry {
  RenderRequest request;
  Texture texture;
};

struct TileEntry {
  Texture texture;
  std::uint64_t stamp = 0;
};

struct ViewState {
  std::optional<PageJump> pending_jump = PageJump{0, 0};
  std::optional<ZoomAnchor> zoom_anchor;
  std::vector<PageSlot> slots;
  ViewRect slots_view;  // the view rectangle the slots were laid out in
  ZoomMode zoom = ZoomMode::fit_width();
  ViewDrag drag_kind = ViewDrag::None;
  float drag_grab = 0;
  std::unordered_map<RenderRequest, TileEntry, RenderRequestHash> tile_cache;
  std::map<std::uint64_t, PreviewEntry> preview_cache;
  std::uint64_t draw_count = 0;
  float scroll_x = 0, scroll_y = 0;
  std::uint64_t current_page = 0;
  ViewRect view_rect;
  std::uint64_t first_page = 0;
  float content_w = 0, content_h = 0;
  float px_per_pt = 4.0f / 3.0f;
  float pixel_scale = 1;  // physical pixels per GUI pixel at the last frame
  float overscroll = 0;
  bool dark_render = false;
  bool laid_out = false;
  bool over_link = false;
  bool touch_pan = false;  // touch input is in use: drags pan
  bool first_layout = true;
  PageLayout layout = PageLayout::Continuous;
  std::set<std::string> dismissed_banners;
  std::optional<TextSelection> selection;
  // Select All and Copy as asked, taken once the text they need is read (the window
  // never waits for it): Select All's page, then whether a copy follows.
  std::optional<std::uint64_t> select_all_asked;
  bool copy_asked = false;
  // The text of a copy over many pages, being read on the PDF thread.
  std::shared_ptr<Receiver<std::string>> copy_reading;
  SearchState search;
  PageFactsFetch facts;  // links and characters being read for the frame
  // Pages whose render came back without pixels, with the edit version it was asked
  // for: their ground is drawn and they are not asked for again until the version changes.
  std::map<std::uint64_t, std::uint64_t> failed_pages;
  // Pages that PDFium counts but cannot load, drawn as a stand-in, with the edit version.
  std::map<std::uint64_t, std::uint64_t> unloadable_pages;
  // What the last layout used, and how many renders it still wanted.
  ZoomMode laid_out_zoom = ZoomMode::fit_width();
  PageLayout laid_out_layout = PageLayout::Continuous;
  std::size_t renders_wanted = 0;
};

inline constexpr float kPointsToPixels = 1.3333334f;  // GUI pixels per point at Scale 1
inline constexpr float kMinPxPerPt = 0.13333334f;
inline constexpr float kMaxPxPerPt = 10.666667f;

// Changes the zoom, anchored at the centre of the last frame's view; a Scale factor is
// clamped to 0.1 ..= 8.
void set_zoom(ViewState& view, ZoomMode mode);

}  // namespace norvane
