/*
 * Maps points between the page as shown, the PDF page and the screen, and lets the pointer grab,
 * move, resize and turn one item on the page. The item is a centre, a size and a rotation in
 * displayed-page points with y down, and its corners are worked out afresh from those. Hit testing
 * compares in screen pixels, so handles keep their reach at any zoom, while the drags work in page
 * points. A drag that would yield a value that isn't finite leaves the item unchanged in moving
 * and resizing.
 */
#include "modes/fill/placed_item.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "fonts_standard.h"

namespace norvane {

namespace {
constexpr float kHalfPi = 1.5707964f;
Vec2 add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 to_screen(const PageSlot& slot, Vec2 p) { return {slot.min_x + slot.scale * p.x, slot.min_y + slot.scale * p.y}; }
float dist(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

// PDF points run up from the bottom left, hence the flipped axes. On an unrotated 612 × 792 page
// at the origin, (10, 20) becomes (10, 772); at rotation 90 it becomes (20, 10). The cases must
// stay exact inverses of those in pdf_to_display.
Vec2 display_to_pdf(const PageInfo& page, Vec2 p) {
  switch (page.rotation) {
    case 90: return {page.x0 + p.y, page.y0 + p.x};
    case 180: return {page.x1 - p.x, page.y0 + p.y};
    case 270: return {page.x1 - p.y, page.y1 - p.x};
    default: return {page.x0 + p.x, page.y1 - p.y};
  }
}

Vec2 pdf_to_display(const PageInfo& page, Vec2 p) {
  switch (page.rotation) {
    case 90: return {p.y - page.y0, p.x - page.x0};
    case 180: return {page.x1 - p.x, p.y - page.y0};
    case 270: return {page.y1 - p.y, page.x1 - p.x};
    default: return {p.x - page.x0, page.y1 - p.y};
  }
}

Vec2 displayed_page_size(const PageInfo& page) {
  const float w = page.x1 - page.x0, h = page.y1 - page.y0;
  return page.rotation % 180 == 90 ? Vec2{h, w} : Vec2{w, h};
}

// With y down, a positive angle turns clockwise on screen: a quarter turn takes (1, 0) to (0, 1),
// which points downwards.
Vec2 turned(float theta, Vec2 d) {
  const float c = std::cos(theta), s = std::sin(theta);
  return {d.x * c - d.y * s, d.x * s + d.y * c};
}

std::array<Vec2, 4> placed_item_corners(const PlacedItem& item) {
  const float hw = item.width / 2, hh = item.height / 2;
  const float r = item.rotation;
  return {add(item.center, turned(r, {-hw, -hh})), add(item.center, turned(r, {hw, -hh})),
          add(item.center, turned(r, {hw, hh})), add(item.center, turned(r, {-hw, hh}))};
}

Vec2 placed_item_knob(const PlacedItem& item, const PageSlot& slot) {
  const float r = item.rotation;
  const Vec2 top = to_screen(slot, add(item.center, turned(r, {0, -item.height / 2})));
  // The upward direction (0, −1) turned by r is (sin r, −cos r). The 34 is added after the change
  // to screen units, so zoom doesn't alter it.
  return {top.x + 34 * std::sin(r), top.y - 34 * std::cos(r)};
}

HandleHit fill_item_handle_at(const PlacedItem& item, const PageSlot& slot, Vec2 screen) {
  // The knob is tried before the corners, and the corners before the body, so the smaller target
  // wins where they overlap.
  if (dist(placed_item_knob(item, slot), screen) <= 22) return {ItemHandle::Turn, {}};
  const Vec2 signs[4] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  std::optional<std::pair<float, Vec2>> best;
  for (const Vec2 s : signs) {
    const Vec2 corner =
        to_screen(slot, add(item.center, turned(item.rotation, {s.x * item.width / 2, s.y * item.height / 2})));
    const float d = dist(corner, screen);
    // On a small item several corners can be within reach; the nearest is taken, and the first
    // listed on a tie.
    if (d <= 22 && (!best || d < best->first)) best = {d, s};
  }
  if (best) return {ItemHandle::Resize, best->second};
  const float scale = slot.scale > 0 ? slot.scale : 1;
  const Vec2 p{(screen.x - slot.min_x) / scale, (screen.y - slot.min_y) / scale};
  // Turning the pointer back by the item's rotation reduces the body test to an upright box.
  const Vec2 local = turned(-item.rotation, sub(p, item.center));
  // Six screen pixels in page points: 3 points at a scale of 2.
  const float margin = 6 / scale;
  if (std::abs(local.x) <= item.width / 2 + margin && std::abs(local.y) <= item.height / 2 + margin)
    return {ItemHandle::Move, {}};
  return {};
}

// Only the centre is held within the page, so part of the item may hang over an edge.
void placed_item_move(PlacedItem& item, Vec2 p, Vec2 grab_offset, Vec2 page_size) {
  Vec2 c = add(p, grab_offset);
  // A page box of no width (or not a number) leaves the centre where it was.
  if (page_size.x >= 0)
    c.x = std::clamp(c.x, 0.0f, page_size.x);
  else
    c.x = item.center.x;
  if (page_size.y >= 0)
    c.y = std::clamp(c.y, 0.0f, page_size.y);
  else
    c.y = item.center.y;
  if (!std::isfinite(c.x) || !std::isfinite(c.y)) return;
  item.center = c;
}

void placed_item_resize(PlacedItem& item, Vec2 p, const PageInfo& page) {
  const float sx = item.drag_corner.x, sy = item.drag_corner.y;
  const float r = item.rotation;
  // The corner opposite the dragged one; it stays fixed through the resize.
  const Vec2 anchor = add(item.center, turned(r, {-sx * item.width / 2, -sy * item.height / 2}));
  const Vec2 local = turned(-r, sub(p, anchor));
  // The signs make both distances positive on the dragged side; a pointer pulled past the anchor
  // counts as 0 rather than flipping the item.
  const float nw = std::max(local.x * sx, 0.0f), nh = std::max(local.y * sy, 0.0f);
  const float w = std::max(item.width, 0.01f), h = std::max(item.height, 0.01f);
  // One factor for both sides keeps the proportions. For a 100 × 50 item and distances of 150 and
  // 60, the ratios 1.5 and 1.2 give 1.5, so 150 × 75.
  float s = std::max(nw / w, nh / h);
  // The shorter side stays at 6 points or more, then the longer at 1.5 times the page's longer
  // side or less; the upper bound comes last and wins if they conflict.
  s = std::max(s, 6 / std::max(std::min(item.width, item.height), 0.01f));
  const float page_big = std::max(page.x1 - page.x0, page.y1 - page.y0);
  s = std::min(s, 1.5f * page_big / std::max(std::max(item.width, item.height), 0.01f));
  if (!std::isfinite(s)) return;
  item.width *= s;
  item.height *= s;
  item.center = add(anchor, turned(r, {sx * item.width / 2, sy * item.height / 2}));
}

void placed_item_turn(PlacedItem& item, Vec2 p) {
  // The knob points up at rotation 0, where atan2 gives −π/2, so a quarter turn is added.
  const float a = std::atan2(p.y - item.center.y, p.x - item.center.x) + kHalfPi;
  const float q = std::round(a / kHalfPi) * kHalfPi;
  // Within 4° of a quarter turn the angle snaps to it: 87° becomes 90°, while 85° stays.
  item.rotation = std::abs(a - q) < 0.0698132f ? q : a;
}

void placed_item_quarter_turn(PlacedItem& item) {
  const float k = std::round(item.rotation / kHalfPi);
  float r = (k + 1) * kHalfPi;
  // The limit lies a little under a full turn, so rounding in the product can't leave a rotation
  // of nearly 2π instead of about 0.
  if (r >= 6.2731853f) r -= 6.2831855f;
  item.rotation = r;
}

float fill_text_width(std::string_view text) {
  std::string codes;
  const std::u16string units = to_utf16(text);
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    // A surrogate pair is one character and must add one width, not two: D83D DE00 joins to 1F600.
    // The bound is tested before the next unit is read.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    const auto code = core::win_ansi_code(cp);
    codes.push_back(code ? static_cast<char>(*code) : 'n');
  }
  return static_cast<float>(core::text_width("Helvetica", codes));
}

}  // namespace norvane
