/*
 * Places markups on a laid-out page and works out what the pointer does to them. markup_bounds
 * gives the page box that hit testing, corner handles and the resizing of drawings share, so what
 * is clicked and what is dragged agree. Hit testing and handles take page coordinates to the
 * screen through the slot, while markup_drag stays in page points and returns a changed copy,
 * leaving its input as it was. The two table lookups at the end stand apart and turn a width or a
 * colour into an index.
 */
#include "modes/annotate/markup_geometry.h"

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "modes/annotate/changes.h"
#include "modes/annotate/markup_text.h"
#include "modes/annotate/tools.h"

namespace norvane {

namespace {

// The slack is in screen pixels, so it does not change with the zoom; the smallest side is in page
// points.
constexpr float kHitSlack = 6;
constexpr float kMinSide = 8;

std::array<float, 4> ordered(float x0, float y0, float x1, float y1) {
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

}  // namespace

bool is_selectable_subtype(std::string_view s) {
  static constexpr std::string_view kSelectable[] = {"Ink",       "Line",      "Text",     "Stamp",    "Square",
                                                     "Circle",    "Polygon",   "Squiggly", "PolyLine", "FreeText",
                                                     "Highlight", "Underline", "StrikeOut"};
  return std::find(std::begin(kSelectable), std::end(kSelectable), s) != std::end(kSelectable);
}

std::array<float, 4> markup_bounds(const Markup& m) {
  // A note without an appearance shows, and is clicked, where its icon is drawn.
  if (m.icon) return *m.icon;
  if (m.subtype != "Ink") return m.rect;
  // A drawing read from another program's file may have a rectangle that does not hold
  // its strokes: its box is the one a drawing of these points gets here.
  Markup fitted;
  fitted.subtype = m.subtype;
  fitted.width = m.width;
  fitted.rect = m.rect;
  for (const auto& stroke : m.ink_list) {
    std::vector<MarkupPoint> kept;
    for (const MarkupPoint& p : stroke) {
      // One NaN or infinite coordinate could spread to the whole box, so such points are left out
      // of this copy; the markup itself keeps them.
      if (std::isfinite(p.x) && std::isfinite(p.y)) kept.push_back(p);
    }
    fitted.ink_list.push_back(std::move(kept));
  }
  markup_fit_rect(fitted);
  // The fitted box can still be unusable, for example when the width is not finite; the stored
  // rectangle is the fallback.
  for (float side : fitted.rect) {
    if (!std::isfinite(side)) return m.rect;
  }
  return fitted.rect;
}

ViewRect markup_screen_rect(const PageSlot& slot, const Markup& m) {
  const std::array<float, 4> r = markup_bounds(m);
  return page_rect_to_screen(slot, r[0], r[1], r[2], r[3]);
}

std::optional<Markup> markup_hit_in(std::span<const Markup> markups, const PageSlot& slot, float x, float y) {
  // Later entries of the list are drawn over earlier ones, so walking backwards finds the markup
  // on top first.
  for (auto it = markups.rbegin(); it != markups.rend(); ++it) {
    if (!is_selectable_subtype(it->subtype)) continue;
    const ViewRect r = markup_screen_rect(slot, *it);
    if (x >= r.min_x - kHitSlack && x <= r.max_x + kHitSlack && y >= r.min_y - kHitSlack && y <= r.max_y + kHitSlack)
      return markup_clone(*it);
  }
  return std::nullopt;
}

std::optional<Markup> markup_hit_test(AppShared& app, Doc& doc, const PageSlot& slot, float x, float y) {
  const MarkupCacheRef cache = doc_markups(app, doc);
  // A page past the end of the cached list has no markups to hit.
  if (slot.page >= cache->size()) return std::nullopt;
  return markup_hit_in((*cache)[slot.page], slot, x, y);
}

std::vector<MarkupHandle> markup_handles(const Markup& m, const PageSlot& slot) {
  std::vector<MarkupHandle> out;
  if (m.subtype == "Line") {
    if (m.line) {
      const auto& l = *m.line;
      out.push_back({0, page_to_screen(slot, l[0], l[1])});
      out.push_back({1, page_to_screen(slot, l[2], l[3])});
    }
    return out;
  }
  static constexpr std::string_view kCornered[] = {"Ink", "Stamp", "Square", "Circle", "FreeText"};
  if (std::find(std::begin(kCornered), std::end(kCornered), m.subtype) == std::end(kCornered)) return out;
  const std::array<float, 4> r = markup_bounds(m);
  // Each corner is converted by itself, so a number stays with its page corner when the page is
  // rotated; markup_drag relies on these numbers to know which sides move.
  out.push_back({0, page_to_screen(slot, r[0], r[1])});
  out.push_back({1, page_to_screen(slot, r[2], r[1])});
  out.push_back({2, page_to_screen(slot, r[2], r[3])});
  out.push_back({3, page_to_screen(slot, r[0], r[3])});
  return out;
}

void scale_markup_points(Markup& m, const std::array<float, 4>& t) {
  const float ox0 = m.rect[0], oy0 = m.rect[1];
  const float ew = m.rect[2] - m.rect[0], eh = m.rect[3] - m.rect[1];
  // The floor of 0.01 prevents a division by zero for a flat rectangle. With a rectangle from x 10
  // to 30 and a target from 10 to 50 the scale is 2, and a point at x 20 lands on 30.
  const float sx = (t[2] - t[0]) / std::max(ew, 0.01f);
  const float sy = (t[3] - t[1]) / std::max(eh, 0.01f);
  auto map_x = [&](float x) { return t[0] + (x - ox0) * sx; };
  auto map_y = [&](float y) { return t[1] + (y - oy0) * sy; };
  for (Quad& q : m.quad_points) {
    for (std::size_t i = 0; i < q.size(); i += 2) {
      q[i] = map_x(q[i]);
      q[i + 1] = map_y(q[i + 1]);
    }
  }
  for (auto& stroke : m.ink_list) {
    for (MarkupPoint& p : stroke) p = {map_x(p.x), map_y(p.y)};
  }
  if (m.line) {
    auto& l = *m.line;
    l = {map_x(l[0]), map_y(l[1]), map_x(l[2]), map_y(l[3])};
  }
  m.rect = ordered(t[0], t[1], t[0] + ew * sx, t[1] + eh * sy);
}

Markup markup_drag(const Markup& markup, DragMode mode, std::size_t handle, MarkupPoint press, MarkupPoint current) {
  Markup m = markup_clone(markup);
  const float dx = current.x - press.x, dy = current.y - press.y;
  if (mode == DragMode::Move) {
    m.rect = ordered(m.rect[0] + dx, m.rect[1] + dy, m.rect[2] + dx, m.rect[3] + dy);
    // markup_bounds prefers the icon to the rectangle, so the icon has to move too or the note
    // would seem to stay in place.
    if (m.icon) {
      auto& i = *m.icon;
      i = {i[0] + dx, i[1] + dy, i[2] + dx, i[3] + dy};
    }
    for (Quad& q : m.quad_points) {
      for (std::size_t i = 0; i < q.size(); i += 2) {
        q[i] += dx;
        q[i + 1] += dy;
      }
    }
    for (auto& stroke : m.ink_list) {
      for (MarkupPoint& p : stroke) p = {p.x + dx, p.y + dy};
    }
    if (m.line) {
      auto& l = *m.line;
      l = {l[0] + dx, l[1] + dy, l[2] + dx, l[3] + dy};
    }
    return m;
  }
  if (m.subtype == "Line") {
    if (!m.line) return m;
    auto& l = *m.line;
    // Handle 0 is the first end as markup_handles numbers them; any other number moves the second
    // end. The rectangle is then fitted again, since it follows from the ends.
    if (handle == 0) {
      l[0] += dx;
      l[1] += dy;
    } else {
      l[2] += dx;
      l[3] += dy;
    }
    markup_fit_rect(m);
    return m;
  }
  // A drawing is resized about the box of its points, whatever its rectangle says.
  if (m.subtype == "Ink") m.rect = markup_bounds(m);
  const float x0 = m.rect[0], y0 = m.rect[1], x1 = m.rect[2], y1 = m.rect[3];
  std::array<float, 4> n{x0, y0, x1, y1};
  // The sides that meet at the handle move and the opposite ones stay. Each clamp stops a moving
  // side 8 points before its opposite, so the box can't flip: with x from 10 to 50, dragging the
  // left side by 100 gives min(110, 42) = 42.
  switch (handle) {
    case 0:
      n[0] = std::min(x0 + dx, x1 - kMinSide);
      n[1] = std::min(y0 + dy, y1 - kMinSide);
      break;
    case 1:
      n[1] = std::min(y0 + dy, y1 - kMinSide);
      n[2] = std::max(x1 + dx, x0 + kMinSide);
      break;
    case 2:
      n[2] = std::max(x1 + dx, x0 + kMinSide);
      n[3] = std::max(y1 + dy, y0 + kMinSide);
      break;
    default:
      n[0] = std::min(x0 + dx, x1 - kMinSide);
      n[3] = std::max(y1 + dy, y0 + kMinSide);
      break;
  }
  if (m.subtype == "Ink") {
    // The margin around the strokes depends on the pen width, which a resize keeps, so only the
    // inner box is scaled. With width 1 the margin is 3: a box from 0 to 100 dragged to 200 maps
    // 3..97 onto 3..197. The floor of 0.5 keeps the inner box from turning inside out when the
    // margins fill a small box.
    const float g = m.width + 2;
    auto inner = [g](const std::array<float, 4>& r) {
      return std::array<float, 4>{r[0] + g, r[1] + g, std::max(r[2] - g, r[0] + g + 0.5f),
                                  std::max(r[3] - g, r[1] + g + 0.5f)};
    };
    m.rect = inner(m.rect);
    scale_markup_points(m, inner(n));
    m.rect = n;
    return m;
  }
  scale_markup_points(m, n);
  return m;
}

std::size_t nearest_width_index(float w) {
  // The strict comparisons keep the lower index on a tie.
  std::size_t best = std::fabs(MARKUP_WIDTHS[1] - w) < std::fabs(MARKUP_WIDTHS[0] - w) ? 1 : 0;
  if (std::fabs(MARKUP_WIDTHS[2] - w) < std::fabs(MARKUP_WIDTHS[best] - w)) best = 2;
  return best;
}

std::optional<std::size_t> nearest_palette_index(const std::optional<Rgb>& colour) {
  if (!colour) return std::nullopt;
  std::size_t best = 0;
  float best_sum = 0;
  for (std::size_t i = 0; i < MarkupPalette::kCount; ++i) {
    const Rgb p = MarkupPalette::colour(i);
    const float sum = std::fabs(p[0] - (*colour)[0]) + std::fabs(p[1] - (*colour)[1]) + std::fabs(p[2] - (*colour)[2]);
    if (i == 0 || sum < best_sum) {
      best = i;
      best_sum = sum;
    }
  }
  // Written as a negation so that a NaN sum, which fails every comparison, also gives none. A
  // colour off by 0.08 in each channel sums to 0.24 and matches; one off by 0.1 sums to 0.3 and
  // does not.
  if (!(best_sum < 0.25f)) return std::nullopt;
  return best;
}

}  // namespace norvane
