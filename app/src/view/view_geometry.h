// Where pages lie on the screen: the laid-out page slots, the mappings between
// screen points and page points for every rotation, the slot under a point and the
// rule that names the current page.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <imgui.h>

#include "pdf/doc.h"

namespace norvane {

// A rectangle on the screen in GUI pixels.
struct ViewRect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  float width() const { return max_x - min_x; }
  float height() const { return max_y - min_y; }
  bool operator==(const ViewRect&) const = default;
};

// One page laid out on the screen in this frame.
struct PageSlot {
  float min_x = 0, min_y = 0;  // top-left corner, GUI pixels
  float max_x = 0, max_y = 0;  // bottom-right corner
  std::uint64_t page = 0;
  float scale = 1;                       // GUI pixels per point
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the page box in points, unrotated
  std::uint16_t rotation = 0;            // clockwise as displayed

  bool contains(float x, float y) const { return min_x <= x && x <= max_x && min_y <= y && y <= max_y; }
  bool operator==(const PageSlot&) const = default;
};

// 0, 90, 180 or 270; anything else counts as 0.
std::uint16_t normal_rotation(std::uint16_t rotation);
bool quarter_turned(std::uint16_t rotation);

// The page's size as displayed (turned by its rotation), in points.
struct PageSize {
  float width = 0, height = 0;
};
PageSize displayed_size(const PageInfo& page);

ImVec2 page_to_screen(const PageSlot& slot, float px, float py);
ImVec2 screen_to_page(const PageSlot& slot, float sx, float sy);

// A page rectangle (two corners in any order) mapped to the screen: the bounding box
// of its mapped corners.
ViewRect page_rect_to_screen(const PageSlot& slot, float x0, float y0, float x1, float y1);

// The first slot containing the point, else the only one, else the nearest one.
const PageSlot* page_slot_at(std::span<const PageSlot> slots, float x, float y);
// The first slot containing the point (edges included), without a nearest fallback.
const PageSlot* page_slot_containing(std::span<const PageSlot> slots, float x, float y);
// The first slot showing the page.
const PageSlot* slot_of_page(std::span<const PageSlot> slots, std::uint64_t page);

// The page with the largest visible height (the lower index of equals); none without slots.
std::optional<std::uint64_t> current_page_of(std::span<const PageSlot> slots, const ViewRect& view);

// Rounds half away from zero.
inline float round_half_away(float v) { return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f); }

}  // namespace norvane
