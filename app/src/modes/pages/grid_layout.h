// The page grid's geometry: how many columns fit, the thumbnail of each page, where
// each row lies, which gap between pages lies under a point, and the thumbnail size
// the person chooses (remembered under "pages.thumbnail").
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include <imgui.h>

#include "base/settings.h"
#include "modes/pages/pages_state.h"

namespace norvane {

inline constexpr float kGridMargin = 28;
inline constexpr float kGridGap = 20;
inline constexpr float kThumbMin = 100;
inline constexpr float kThumbMax = 320;
inline constexpr float kThumbDefault = 180;

// Lays out pages of these shown sizes (width, height in points, already swapped for
// quarter-turned pages) in the available width with thumbnails of `size`.
GridLayout grid_layout(std::span<const std::pair<float, float>> page_sizes, float available_width, float size);

// The gap under the point (grid coordinates): gap g is the place before page g, the
// page count the place after the last page.
std::uint64_t grid_drop_index(const GridLayout& layout, float x, float y);

// Page i's cell and thumbnail as (min, max) corners in grid coordinates, and the
// centre of its page number. The page must be below the layout's page count.
std::pair<ImVec2, ImVec2> grid_cell(const GridLayout& layout, std::uint64_t page);
std::pair<ImVec2, ImVec2> grid_thumbnail(const GridLayout& layout, std::uint64_t page);
ImVec2 grid_label_point(const GridLayout& layout, std::uint64_t page);
// The drop marker of gap g, 4 points wide; the layout must have a page.
std::pair<ImVec2, ImVec2> grid_drop_marker(const GridLayout& layout, std::uint64_t gap);

// The thumbnail size for this frame: the document's cached size, else the remembered
// one (180 when missing or not a number), clamped to 100..320 and cached.
float thumbnail_size(const Prefs& prefs, float& cached);
// Stores a new size (clamped) in the cache and the remembered values.
void set_thumbnail_size(Prefs& prefs, float& cached, float size);

}  // namespace norvane
