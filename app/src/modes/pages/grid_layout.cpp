/*
 * Turns page sizes and a width into a GridLayout in one pass, which the other grid functions only
 * read. Columns come first, then the thumbnails that fit them, then rows as tall as their tallest
 * thumbnail. The thumbnail, label point and drop marker are all derived from grid_cell, so a
 * change to rows or columns reaches them too, while the drop index repeats the same column step
 * and must stay in line with it. The chosen thumbnail size is kept apart, in a cache backed by the
 * preferences.
 */
#include "modes/pages/grid_layout.h"

#include <algorithm>
#include <cmath>

namespace norvane {

namespace {

constexpr float kColumnExtra = 42;    // room a column needs beyond the thumbnail size
constexpr float kMinInner = 60;       // least inner width
constexpr float kThumbInset = 10;     // thumbnail to column sides, both together
constexpr float kTallest = 1.6f;      // tallest height-to-width drawn at full width
constexpr float kRowExtra = 44;       // 5 above, 5 between, 34 for the label band
constexpr float kThumbToBottom = 39;  // a thumbnail's bottom above its cell's bottom

// NaN fails the first test and gives 0. Values near 2^64 are capped, because casting a float that
// doesn't fit is undefined.
std::uint64_t to_count(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1.8e19f) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

// std::clamp would let NaN through, since its comparisons are all false.
float clamp_size(float v) {
  if (std::isnan(v)) return kThumbDefault;
  return std::clamp(v, kThumbMin, kThumbMax);
}

}  // namespace

GridLayout grid_layout(std::span<const std::pair<float, float>> page_sizes, float available_width, float size) {
  GridLayout g;
  const std::uint64_t n = page_sizes.size();
  const float w = std::max(available_width - 2 * kGridMargin, kMinInner);
  // A column with its gap takes at least size + 42. Width 1000 and size 180 leave w = 944, and 964
  // / 222 gives 4 columns of (944 - 60) / 4 = 221. At least one column is kept, so later divisions
  // by the column count hold.
  const std::uint64_t c = std::max<std::uint64_t>(to_count(std::floor((w + kGridGap) / (size + kColumnExtra))), 1);
  const float cf = static_cast<float>(c);
  const float cw = (w - (cf - 1) * kGridGap) / cf;
  const float inner = cw - kThumbInset;
  // The size asked for gives way when a forced single column is too narrow: width 100 gives w =
  // 60, inner 50, and thumbnails 50 wide.
  const float b = std::isnan(inner) ? size : std::min(size, inner);
  g.page_count = n;
  g.columns = c;
  g.column_width = cw;
  g.thumb_sizes.reserve(n);
  for (const auto& [pw, ph] : page_sizes) {
    // Both branches keep the page's shape. With b = 180 a page twice as tall as wide is held to
    // 288 high and becomes 144 wide. The least width of 1 avoids a division by zero.
    const float t = ph / std::max(pw, 1.0f);
    if (t > kTallest)
      g.thumb_sizes.emplace_back(kTallest * b / t, kTallest * b);
    else
      g.thumb_sizes.emplace_back(b, b * t);
  }
  // Rounds up, so 10 pages in 4 columns make 3 rows, the last one with 2 pages.
  const std::uint64_t row_count = (n + c - 1) / c;
  g.rows.reserve(row_count);
  float top = kGridMargin;
  for (std::uint64_t r = 0; r < row_count; ++r) {
    float tallest = 0;
    bool any = false;
    for (std::uint64_t i = r * c; i < std::min((r + 1) * c, n); ++i) {
      tallest = any ? std::max(tallest, g.thumb_sizes[i].second) : g.thumb_sizes[i].second;
      any = true;
    }
    const float height = any ? tallest + kRowExtra : kRowExtra;
    g.rows.emplace_back(top, height);
    top += height + kGridGap;
  }
  // Measured from the last row's bottom, because `top` has already moved on by a gap that no row
  // follows.
  g.total_height = g.rows.empty() ? 2 * kGridMargin : g.rows.back().first + g.rows.back().second + kGridMargin;
  return g;
}

std::uint64_t grid_drop_index(const GridLayout& g, float x, float y) {
  if (g.page_count == 0 || g.rows.empty()) return 0;
  // A point below all rows falls in the last one.
  std::uint64_t row = g.rows.size() - 1;
  for (std::uint64_t r = 0; r < g.rows.size(); ++r) {
    // The 10 is half of kGridGap, so the border between two rows lies midway in their gap; the
    // column below is shifted likewise.
    if (g.rows[r].first + g.rows[r].second + 10 > y) {
      row = r;
      break;
    }
  }
  const float step = g.column_width + kGridGap;
  const float col_f = std::floor((x - kGridMargin + 10) / step);
  // A point left of the grid gives a negative column, which to_count makes 0.
  std::uint64_t col = to_count(col_f);
  col = std::min(col, g.columns - 1);
  const std::uint64_t i = row * g.columns + col;
  // The free places after the last page of a short row all mean the end.
  if (i >= g.page_count) return g.page_count;
  const float left = kGridMargin + static_cast<float>(col) * step;
  return x > left + g.column_width / 2 ? i + 1 : i;
}

std::pair<ImVec2, ImVec2> grid_cell(const GridLayout& g, std::uint64_t page) {
  const std::uint64_t row = page / g.columns, col = page % g.columns;
  const float left = kGridMargin + static_cast<float>(col) * (g.column_width + kGridGap);
  const auto [top, height] = row < g.rows.size() ? g.rows[row] : std::pair<float, float>{0, 0};
  return {ImVec2(left, top), ImVec2(left + g.column_width, top + height)};
}

std::pair<ImVec2, ImVec2> grid_thumbnail(const GridLayout& g, std::uint64_t page) {
  const auto [min, max] = grid_cell(g, page);
  const auto [tw, th] = page < g.thumb_sizes.size() ? g.thumb_sizes[page] : std::pair<float, float>{0, 0};
  const float cx = (min.x + max.x) / 2;
  // Thumbnails in a row share their bottom edge, so shorter ones start lower and the labels line
  // up.
  const float bottom = max.y - kThumbToBottom;
  return {ImVec2(cx - tw / 2, bottom - th), ImVec2(cx + tw / 2, bottom)};
}

ImVec2 grid_label_point(const GridLayout& g, std::uint64_t page) {
  const auto [min, max] = grid_cell(g, page);
  return ImVec2((min.x + max.x) / 2, max.y - 15);
}

std::pair<ImVec2, ImVec2> grid_drop_marker(const GridLayout& g, std::uint64_t gap) {
  const std::uint64_t n = g.page_count;
  // The gap after the last page has no page of its own, so it is drawn on the last page's right
  // side. A gap at a row's start is drawn left of that row's first page, not at the end of the row
  // above.
  const std::uint64_t ref = gap < n ? gap : n - 1;
  const auto [cmin, cmax] = grid_cell(g, ref);
  const float cx = gap < n ? cmin.x - 10 : cmax.x + 10;
  const auto [tmin, tmax] = grid_thumbnail(g, ref);
  return {ImVec2(cx - 2, tmin.y - 4), ImVec2(cx + 2, tmax.y + 4)};
}

float thumbnail_size(const Prefs& prefs, float& cached) {
  // Zero means not read yet; a stored size is at least kThumbMin, so the preferences are looked up
  // once per cache.
  if (cached > 0) return cached;
  float v = kThumbDefault;
  auto it = prefs.extra.find("pages.thumbnail");
  if (it != prefs.extra.end() && it->second.is_number()) v = it->second.get<float>();
  cached = clamp_size(v);
  return cached;
}

void set_thumbnail_size(Prefs& prefs, float& cached, float size) {
  cached = clamp_size(size);
  if (std::isfinite(size))
    prefs.extra["pages.thumbnail"] = cached;
  else
    prefs.extra["pages.thumbnail"] = nullptr;
}

}  // namespace norvane
