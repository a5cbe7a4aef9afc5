/*
 * Converts between page points, whose y grows upward, and screen pixels, whose y grows downward,
 * using the corner, scale, box and rotation stored in a slot. The two point mappings are inverses
 * and must change together, one case per rotation. The lookups scan the slots in order, so the
 * first match wins, and the pointers they return point into the caller's span.
 */
#include "view/view_geometry.h"

#include <algorithm>
#include <compare>

namespace norvane {

std::uint16_t normal_rotation(std::uint16_t rotation) {
  return rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0;
}

bool quarter_turned(std::uint16_t rotation) {
  std::uint16_t r = normal_rotation(rotation);
  return r == 90 || r == 270;
}

PageSize displayed_size(const PageInfo& page) {
  float w = page.x1 - page.x0, h = page.y1 - page.y0;
  if (quarter_turned(page.rotation)) return {h, w};
  return {w, h};
}

// u and v are the distances in points from the displayed page's left and top edges. At 90 the box
// corner (x0, y0) gives u = 0 and v = 0, so the page's bottom-left corner shows at the top left.
ImVec2 page_to_screen(const PageSlot& s, float px, float py) {
  float u = 0, v = 0;
  switch (normal_rotation(s.rotation)) {
    case 90:
      u = py - s.y0;
      v = px - s.x0;
      break;
    case 180:
      u = s.x1 - px;
      v = py - s.y0;
      break;
    case 270:
      u = s.y1 - py;
      v = s.x1 - px;
      break;
    default:
      u = px - s.x0;
      v = s.y1 - py;
      break;
  }
  return ImVec2(s.min_x + u * s.scale, s.min_y + v * s.scale);
}

ImVec2 screen_to_page(const PageSlot& s, float sx, float sy) {
  float u = (sx - s.min_x) / s.scale, v = (sy - s.min_y) / s.scale;
  switch (normal_rotation(s.rotation)) {
    case 90: return ImVec2(s.x0 + v, s.y0 + u);
    case 180: return ImVec2(s.x1 - u, s.y0 + v);
    case 270: return ImVec2(s.x1 - v, s.y1 - u);
    default: return ImVec2(s.x0 + u, s.y1 - v);
  }
}

ViewRect page_rect_to_screen(const PageSlot& slot, float x0, float y0, float x1, float y1) {
  // Two opposite corners are enough because rotations are quarter turns; min and max restore the
  // order that a turn or the y flip reverses.
  ImVec2 a = page_to_screen(slot, x0, y0), b = page_to_screen(slot, x1, y1);
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

const PageSlot* page_slot_containing(std::span<const PageSlot> slots, float x, float y) {
  for (const PageSlot& s : slots)
    if (s.contains(x, y)) return &s;
  return nullptr;
}

const PageSlot* page_slot_at(std::span<const PageSlot> slots, float x, float y) {
  if (slots.empty()) return nullptr;
  if (const PageSlot* s = page_slot_containing(slots, x, y)) return s;
  if (slots.size() == 1) return &slots.front();
  const PageSlot* best = nullptr;
  float best_d = 0;
  for (const PageSlot& s : slots) {
    // The distance is 0 along an axis where the point lies within the slot's span.
    float dx = x < s.min_x ? s.min_x - x : (x > s.max_x ? x - s.max_x : 0.0f);
    float dy = y < s.min_y ? s.min_y - y : (y > s.max_y ? y - s.max_y : 0.0f);
    float d = dx * dx + dy * dy;
    if (!best || std::strong_order(d, best_d) < 0) {
      best = &s;
      best_d = d;
    }
  }
  return best;
}

const PageSlot* slot_of_page(std::span<const PageSlot> slots, std::uint64_t page) {
  for (const PageSlot& s : slots)
    if (s.page == page) return &s;
  return nullptr;
}

std::optional<std::uint64_t> current_page_of(std::span<const PageSlot> slots, const ViewRect& view) {
  if (slots.empty()) return std::nullopt;
  if (slots.size() == 1) return slots.front().page;
  std::optional<std::uint64_t> best;
  float best_h = -1;
  for (const PageSlot& s : slots) {
    float h = std::max(0.0f, std::min(s.max_y, view.max_y) - std::max(s.min_y, view.min_y));
    // Heights are at least 0, so the first slot beats the initial -1 and best is set before it is
    // dereferenced.
    if (h > best_h || (h == best_h && s.page < *best)) {
      best = s.page;
      best_h = h;
    }
  }
  return best;
}

}  // namespace norvane
