/*
 * Turns page sizes, a zoom mode and a scroll offset into the slots that the rest of the view draws
 * and hit-tests with. Zooming, page turning and bringing a rectangle into view work from the
 * previous layout's slots and leave their wish in ViewState as a zoom, a scroll change, a pending
 * jump or a zoom anchor. The next view_layout resolves the zoom, measures the rows, uses up the
 * jump or anchor, clamps the scroll and rebuilds the slots. Input therefore has to be applied
 * before the layout of the same frame, and scroll values may be out of range until then.
 */
#include "view/view_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace norvane {

namespace {

// A page placed in content coordinates (GUI pixels from the content's top-left).
struct Placed {
  std::uint64_t page = 0;
  float x = 0, y = 0, w = 0, h = 0;
};

// Rounds to a whole physical pixel: at f = 1.5, 10.4 becomes 15.6, rounds to 16 and returns as
// about 10.67. Without a positive f the value passes through.
float snap(float v, float f) { return f > 0 ? round_half_away(v * f) / f : v; }

// A jump shows its page's top this many GUI pixels below the view's top.
constexpr float kJumpMargin = 16;

}  // namespace

bool two_up_layout(PageLayout layout) {
  return layout == PageLayout::TwoPages || layout == PageLayout::TwoPagesContinuous;
}

bool one_page_layout(PageLayout layout) { return layout == PageLayout::Single || layout == PageLayout::TwoPages; }

std::uint64_t next_spread(const ViewState& view) {
  // Integer division finds the pair's even page: from page 5, 5 / 2 * 2 is 4, so the next pair
  // starts at 6.
  return two_up_layout(view.layout) ? (view.current_page / 2 * 2) + 2 : view.current_page + 1;
}

std::uint64_t previous_spread(const ViewState& view) {
  const bool two = two_up_layout(view.layout);
  const std::uint64_t base = two ? view.current_page / 2 * 2 : view.current_page;
  const std::uint64_t step = two ? 2 : 1;
  // The indices are unsigned, so the comparison must come before the subtraction or page 0 would
  // wrap to a huge number.
  return base >= step ? base - step : 0;
}

void set_zoom(ViewState& view, ZoomMode mode) {
  const ViewRect& v = view.slots_view;
  float cx = (v.min_x + v.max_x) / 2, cy = (v.min_y + v.max_y) / 2;
  if (const PageSlot* s = page_slot_at(view.slots, cx, cy)) {
    // Pins the page point at the view's centre: its offset in the view in pixels, and its offset
    // from the page's displayed top-left corner in points. Points do not depend on the zoom, so
    // the next layout can find the same spot at the new scale. This replaces an anchor already
    // waiting.
    view.zoom_anchor =
        ZoomAnchor{cx - v.min_x, cy - v.min_y, s->page, (cx - s->min_x) / s->scale, (cy - s->min_y) / s->scale};
  }
  if (mode.kind == ZoomMode::Kind::Scale)
    mode.factor = std::clamp(mode.factor, 0.1f, 8.0f);
  else
    mode.factor = 1.0f;
  view.zoom = mode;
}

void view_apply_input(ViewState& view, std::span<const PageInfo> pages, const ViewInput& in) {
  if (!in.pointer_in_view) return;
  if (std::fabs(in.zoom_factor - 1.0f) > 0.0001f) {
    // An anchor already waiting is kept; otherwise the point under the pointer stays under it.
    if (!view.zoom_anchor) {
      if (const PageSlot* s = page_slot_at(view.slots, in.pointer.x, in.pointer.y)) {
        const ViewRect& v = view.slots_view;
        view.zoom_anchor = ZoomAnchor{in.pointer.x - v.min_x, in.pointer.y - v.min_y, s->page,
                                      (in.pointer.x - s->min_x) / s->scale, (in.pointer.y - s->min_y) / s->scale};
      }
    }
    // Starts from the scale on screen rather than from the zoom mode, so a pinch out of a fitted
    // zoom continues without a leap: at twice kPointsToPixels, a gesture of 1.1 gives a factor of
    // 2.2.
    view.zoom = ZoomMode::scale(std::clamp(in.zoom_factor * view.px_per_pt / kPointsToPixels, 0.1f, 8.0f));
  }
  if (in.wheel_dx == 0 && in.wheel_dy == 0) return;
  const float dy = in.wheel_dy;
  const std::uint64_t n = pages.size();
  if (one_page_layout(view.layout) && dy < 0 &&
      view.scroll_y >= std::max(view.content_h - view.view_rect.height(), 0.0f) - 0.5f) {
    // At the page's end the wheel movement is summed instead of scrolled. With steps of 50 the sum
    // goes 50, 100, 150, and the third step passes 120 and turns the page. Ordinary scrolling
    // below sets the sum back to 0.
    view.overscroll += -dy;
    if (view.overscroll > 120) {
      view.overscroll = 0;
      const std::uint64_t next = next_spread(view);
      if (next < n) view.pending_jump = PageJump{next, 0};
    }
    return;
  }
  if (one_page_layout(view.layout) && dy > 0 && view.scroll_y <= 0.5f && view.current_page != 0) {
    view.overscroll += dy;
    if (view.overscroll > 120) {
      view.overscroll = 0;
      // A fraction of 1 puts the previous page's bottom at the view's bottom, so scrolling up
      // continues from there.
      view.pending_jump = PageJump{previous_spread(view), 1};
    }
    return;
  }
  view.overscroll = 0;
  // Positive wheel values move the content right or down, which lowers the offset. The result is
  // not limited here; view_layout clamps it.
  view.scroll_x -= in.wheel_dx;
  view.scroll_y -= dy;
}

float resolve_zoom(const ViewState& view, std::span<const PageInfo> pages, float W, float H) {
  const bool pairs = two_up_layout(view.layout);
  // Leaves room for the margins and a pair's gap. For a pair in a view 1000 wide, 944 remains for
  // the pages; the 12 gap and the 32 of margins make 988, so fitted pages need no sideways
  // scrolling.
  float avail_w = std::max(W - 44, 50.0f) - (pairs ? 12.0f : 0.0f);
  float avail_h = std::max(H - 32, 50.0f);
  float z = kPointsToPixels;
  switch (view.zoom.kind) {
    case ZoomMode::Kind::FitWidth: {
      float widest = 1;
      for (std::size_t i = 0; i < pages.size(); i += pairs ? 2 : 1) {
        float w = displayed_size(pages[i]).width;
        // A last page without a partner counts twice, as if paired with one of its own width.
        if (pairs) w += i + 1 < pages.size() ? displayed_size(pages[i + 1]).width : w;
        widest = std::max(widest, w);
      }
      z = avail_w / widest;
      break;
    }
    case ZoomMode::Kind::FitPage: {
      if (pages.empty()) break;
      std::uint64_t p = std::min<std::uint64_t>(view.current_page, pages.size() - 1);
      float w = 0, h = 0;
      if (pairs) {
        // Clearing the lowest bit gives the pair's first page, 5 becoming 4.
        std::uint64_t even = p & ~std::uint64_t{1};
        PageSize a = displayed_size(pages[even]);
        w = a.width;
        h = a.height;
        if (even + 1 < pages.size()) {
          PageSize b = displayed_size(pages[even + 1]);
          w += b.width;
          h = std::max(h, b.height);
        } else {
          w += a.width;
        }
      } else {
        PageSize a = displayed_size(pages[p]);
        w = a.width;
        h = a.height;
      }
      z = std::min(avail_w / std::max(w, 1e-6f), avail_h / std::max(h, 1e-6f));
      break;
    }
    case ZoomMode::Kind::Scale: z = view.zoom.factor * kPointsToPixels; break;
  }
  // Only NaN differs from itself, and clamp would let it through into every position.
  if (!(z == z)) z = kPointsToPixels;
  return std::clamp(z, kMinPxPerPt, kMaxPxPerPt);
}

void view_layout(ViewState& view, std::span<const PageInfo> pages, const ViewRect& area, float f) {
  const std::uint64_t n = pages.size();
  view.view_rect = area;
  if (n == 0) {
    view.slots.clear();
    view.slots_view = area;
    return;
  }
  const std::uint64_t last = n - 1;
  const float W = area.width(), H = area.height();

  // The page of a pending jump becomes current (the jump itself is applied below).
  if (view.pending_jump) {
    // This comes before the zoom is resolved because FitPage measures the current page. In the
    // one-page layouts first_page must move too, or the target would not be among the rows and the
    // jump would find nothing.
    std::uint64_t p = std::min(view.pending_jump->page, last);
    view.pending_jump->page = p;
    if (view.layout == PageLayout::Single) view.first_page = p;
    if (view.layout == PageLayout::TwoPages) view.first_page = p & ~std::uint64_t{1};
    view.current_page = p;
  }

  float z = resolve_zoom(view, pages, W, H);
  // A fitted zoom that changes only because the view changed size (a mode's tool row
  // came or went, the window was resized) keeps the current page where the person put
  // it: its top as far below the view's top as it was, or, when the top was above the
  // view, the same point of the page at the view's top.
  if (view.laid_out && !view.pending_jump && !view.zoom_anchor && view.laid_out_zoom == view.zoom &&
      view.laid_out_layout == view.layout && std::fabs(z - view.px_per_pt) > 1e-4f * view.px_per_pt) {
    const ViewRect& was = view.slots_view;
    if (const PageSlot* s = slot_of_page(view.slots, view.current_page)) {
      const float below = s->min_y - was.min_y;
      // A page top 30 pixels below the view's top is pinned there. A top 200 pixels above it at
      // scale 2 pins the point 100 points down the page to the view's top.
      view.zoom_anchor = below >= 0 ? ZoomAnchor{s->min_x - was.min_x, below, s->page, 0, 0}
                                    : ZoomAnchor{s->min_x - was.min_x, 0, s->page, 0, -below / s->scale};
    }
  }
  if (view.first_layout) {
    view.first_layout = false;
    // Caps only the first layout: a page 612 points wide in a view 1400 wide would fit at about
    // 2.2 pixels per point, so the zoom becomes a fixed 1.25 and no longer follows the view's
    // width.
    if (view.zoom.kind == ZoomMode::Kind::FitWidth && z > 1.6666667f) {
      view.zoom = ZoomMode::scale(1.25f);
      z = 1.6666667f;
    }
  }
  view.px_per_pt = z;

  // Rows of page indices, [first, end): one row a page, a pair, or the one page or pair
  // shown. Nothing is kept for each page: a long document's layout is walked through
  // again where needed rather than stored, so that a frame costs no memory per page.
  std::uint64_t row_count = 0, row_step = 1, row_start = 0;
  switch (view.layout) {
    case PageLayout::Continuous: row_count = n; break;
    case PageLayout::Single:
      row_count = 1;
      row_start = std::min(view.first_page, last);
      break;
    case PageLayout::TwoPages:
      row_count = 1;
      row_step = 2;
      row_start = std::min(view.first_page, last) & ~std::uint64_t{1};
      break;
    case PageLayout::TwoPagesContinuous:
      // Rounds up: 7 pages make 4 rows, and row_end cuts the last one to page 6 alone.
      row_count = (n + 1) / 2;
      row_step = 2;
      break;
  }
  auto row_first = [&](std::uint64_t r) { return row_start + r * row_step; };
  auto row_end = [&](std::uint64_t r) { return std::min(row_first(r) + row_step, n); };
  // A row's width and height.
  auto row_size = [&](std::uint64_t r) {
    float w = 0, h = 0;
    for (std::uint64_t p = row_first(r); p < row_end(r); ++p) {
      PageSize s = displayed_size(pages[p]);
      w += s.width * z + (p > row_first(r) ? 12.0f : 0.0f);
      h = std::max(h, s.height * z);
    }
    return std::pair{w, h};
  };
  // Calls `each(row, its top, its width, its height)` down the rows while it answers true.
  auto walk_rows = [&](auto&& each) {
    float y = 16;
    for (std::uint64_t r = 0; r < row_count; ++r) {
      if (r > 0) y += 12;
      const auto [w, h] = row_size(r);
      if (!each(r, y, w, h)) return;
      y += h;
    }
  };

  // The content's size.
  float widest = 0, bottom = 16;
  walk_rows([&](std::uint64_t, float y, float w, float h) {
    widest = std::max(widest, w);
    bottom = y + h;
    return true;
  });
  // At least as wide as the view, so that rows centred in the content are also centred on the
  // screen.
  view.content_w = std::max(32 + widest, W);
  view.content_h = (row_count > 0 ? bottom : 16.0f) + 16;
  // The page placed in a row (content coordinates).
  auto place_row = [&](std::uint64_t r, float y, float row_w, float row_h, auto&& each) {
    float x = (view.content_w - row_w) / 2;
    for (std::uint64_t p = row_first(r); p < row_end(r); ++p) {
      PageSize s = displayed_size(pages[p]);
      float w = s.width * z, h = s.height * z;
      // Pages shorter than their row are centred in its height.
      each(Placed{p, x, y + (row_h - h) / 2, w, h});
      x += w + 12;
    }
  };

  // Finds a page's place by walking the rows above it, since their heights decide its y. Gives
  // none when the page is outside the rows now shown, and the caller then leaves the scroll alone.
  auto find_placed = [&](std::uint64_t page) -> std::optional<Placed> {
    std::optional<Placed> found;
    if (page < row_start) return found;
    const std::uint64_t row = (page - row_start) / row_step;
    if (row >= row_count) return found;
    walk_rows([&](std::uint64_t r, float y, float w, float h) {
      if (r < row) return true;
      place_row(r, y, w, h, [&](const Placed& p) {
        if (p.page == page) found = p;
      });
      return false;
    });
    return found;
  };

  // A jump wins over an anchor, and both are cleared even when the page is not found, so neither
  // acts again in a later frame.
  if (view.pending_jump) {
    PageJump jump = *view.pending_jump;
    view.pending_jump.reset();
    view.zoom_anchor.reset();
    if (const std::optional<Placed> p = find_placed(std::min(jump.page, last))) {
      // At 1 or more the page's bottom lands 16 pixels above the view's bottom. Below 1, a page at
      // y 828 and 800 high with a fraction of 0.25 scrolls to 828 - 16 + 200 = 1012.
      if (jump.within >= 1)
        view.scroll_y = p->y + p->h - H + 16;
      else
        view.scroll_y = p->y - kJumpMargin + jump.within * p->h;
      // A page wider than the view keeps its sideways position, except in the first layout.
      if (!view.laid_out || p->w <= W) view.scroll_x = (view.content_w - W) / 2;
    }
  } else if (view.zoom_anchor) {
    ZoomAnchor a = *view.zoom_anchor;
    view.zoom_anchor.reset();
    if (const std::optional<Placed> p = find_placed(a.page)) {
      // Solves for the scroll that puts the anchored point back at its offset in the view: with
      // the page at x 100, scale 2 and a point 150 points in, the point lies at 400, so an offset
      // of 300 needs a scroll of 100.
      view.scroll_x = p->x + z * a.ox - a.sx;
      view.scroll_y = p->y + z * a.oy - a.sy;
    }
  }
  view.laid_out = true;
  view.laid_out_zoom = view.zoom;
  view.laid_out_layout = view.layout;

  // Must follow the jump and the anchor, which can both ask for places beyond the content's ends.
  view.scroll_x = std::clamp(view.scroll_x, 0.0f, std::max(0.0f, view.content_w - W));
  view.scroll_y = std::clamp(view.scroll_y, 0.0f, std::max(0.0f, view.content_h - H));
  if (W >= view.content_w) view.scroll_x = 0;

  // Slots of the pages that meet the view (grown by 2). Rows only go down: once a row
  // starts below the view, so do all after it.
  view.slots.clear();
  walk_rows([&](std::uint64_t r, float y, float row_w, float row_h) {
    if (snap(area.min_y + y - view.scroll_y, f) > area.max_y + 2) return false;
    place_row(r, y, row_w, row_h, [&](const Placed& p) {
      float min_x = snap(area.min_x + p.x - view.scroll_x, f);
      float min_y = snap(area.min_y + p.y - view.scroll_y, f);
      // Only the top-left corner is snapped; the size stays exactly points times scale, which the
      // mappings between page and screen rely on.
      float max_x = min_x + p.w, max_y = min_y + p.h;
      if (max_y < area.min_y - 2 || min_y > area.max_y + 2 || min_x > area.max_x + 2 || max_x < area.min_x - 2) return;
      const PageInfo& info = pages[p.page];
      view.slots.push_back(PageSlot{min_x, min_y, max_x, max_y, p.page, z, info.x0, info.y0, info.x1, info.y1,
                                    normal_rotation(info.rotation)});
    });
    return true;
  });
  view.slots_view = area;
  // With no slot in view the previous current page stays.
  if (auto cur = current_page_of(view.slots, area)) view.current_page = *cur;
}

void keep_current_page_in_place(ViewState& view) {
  if (view.pending_jump || view.zoom_anchor) return;
  const ViewRect& v = view.slots_view;
  if (const PageSlot* s = slot_of_page(view.slots, view.current_page))
    view.zoom_anchor = ZoomAnchor{s->min_x - v.min_x, s->min_y - v.min_y, s->page, 0, 0};
}

PageJump reading_place(const ViewState& view) {
  const float top = view.view_rect.min_y;
  for (const PageSlot& slot : view.slots) {
    // A page ending within the margin below the top would need a fraction of 1 or more,
    // which a jump reads as "the page's bottom at the view's bottom": the next page is
    // the place then.
    if (slot.max_y <= top + kJumpMargin) continue;
    const float height = slot.max_y - slot.min_y;
    // With the view's top at 100 and an 800 high page starting at -300, the result is 416 / 800 =
    // 0.52; jumping there puts the page's top 400 above the view's top again. The upper limit is
    // the largest float below 1.
    const float within =
        height > 0 ? std::clamp((top + kJumpMargin - slot.min_y) / height, 0.0f, std::nextafter(1.0f, 0.0f)) : 0.0f;
    return PageJump{slot.page, within};
  }
  return PageJump{view.current_page, 0.0f};
}

void scroll_rect_into_view(ViewState& view, std::span<const PageInfo> pages, std::uint64_t page, float rx0, float ry0,
                           float rx1, float ry1) {
  if (const PageSlot* s = slot_of_page(view.slots, page)) {
    ViewRect r = page_rect_to_screen(*s, rx0, ry0, rx1, ry1);
    const ViewRect& v = view.slots_view;
    // A rectangle already inside the view by 24 pixels on all sides causes no movement. Otherwise
    // it is centred vertically, and sideways only when it crosses the view's left or right edge.
    if (r.min_x >= v.min_x + 24 && r.max_x <= v.max_x - 24 && r.min_y >= v.min_y + 24 && r.max_y <= v.max_y - 24)
      return;
    view.scroll_y += (r.min_y + r.max_y) / 2 - (v.min_y + v.max_y) / 2;
    if (r.min_x < v.min_x || r.max_x > v.max_x) view.scroll_x += (r.min_x + r.max_x) / 2 - (v.min_x + v.max_x) / 2;
    return;
  }
  PageInfo info;
  if (page < pages.size()) {
    info = pages[page];
  } else {
    info.x0 = 0;
    info.x1 = 612;
    info.y0 = -792;
    info.y1 = 0;
    info.rotation = 0;
  }
  float h = displayed_size(info).height;
  // t is the distance in points from the displayed page's top to the rectangle's nearest edge, so
  // each case follows the v formula of page_to_screen for its rotation.
  float t = 0;
  switch (normal_rotation(info.rotation)) {
    case 90: t = std::min(rx0, rx1) - info.x0; break;
    case 180: t = std::min(ry0, ry1) - info.y0; break;
    case 270: t = info.x1 - std::max(rx0, rx1); break;
    default: t = info.y1 - std::max(ry0, ry1); break;
  }
  // Leaves 120 points of the page above the rectangle: at t = 400 on a page 800 high the fraction
  // is 0.35. A rectangle nearer the top than that shows the page from its top.
  float within = h > 0 ? std::clamp((t - 120) / h, 0.0f, 1.0f) : 0.0f;
  view.pending_jump = PageJump{page, within};
}

}  // namespace norvane
