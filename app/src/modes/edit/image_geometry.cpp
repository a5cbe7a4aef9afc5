/*
 * Computes where pictures lie, without any state. A matrix of six numbers maps the unit square to
 * the page, x = m0·u + m2·v + m4 and y = m1·u + m3·v + m5, and a box is the upright rectangle
 * around the result.
 */
#include "modes/edit/image_geometry.h"

#include <algorithm>
#include <cmath>

namespace norvane {

// Takes the extremes of all four mapped corners, so turned and mirrored pictures work too: {0, 50,
// -100, 0, 200, 10} gives 100, 10, 200, 60.
PlaceBox matrix_box(const PlaceMatrix& m) {
  const double xs[4] = {m[4], m[0] + m[4], m[2] + m[4], m[0] + m[2] + m[4]};
  const double ys[4] = {m[5], m[1] + m[5], m[3] + m[5], m[1] + m[3] + m[5]};
  return {*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
          *std::max_element(ys, ys + 4)};
}

PlaceMatrix moved_matrix(const PlaceMatrix& m, const PlaceBox& from, const PlaceBox& to) {
  // The floor avoids division by zero for a flat box. Doubling a box from x 10 to x 30 turns m4 =
  // 10 into 30 and doubles m0.
  const double sx = (to.x1 - to.x0) / std::max(from.x1 - from.x0, 0.000001);
  const double sy = (to.y1 - to.y0) / std::max(from.y1 - from.y0, 0.000001);
  return {m[0] * sx, m[1] * sy, m[2] * sx, m[3] * sy, sx * (m[4] - from.x0) + to.x0, sy * (m[5] - from.y0) + to.y0};
}

PlaceMatrix quarter_turned_matrix(const PlaceMatrix& m, const PlaceBox& box) {
  const double cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
  // Turns clockwise, with y upwards, about the box's centre: 100 by 50 at the origin becomes 25,
  // -25, 75, 75.
  return {m[1], -m[0], m[3], -m[2], cx + (m[5] - cy), cy - (m[4] - cx)};
}

bool boxes_differ(const PlaceBox& a, const PlaceBox& b, double tolerance) {
  // A difference equal to the tolerance counts; NaN never does.
  return std::fabs(a.x0 - b.x0) >= tolerance || std::fabs(a.y0 - b.y0) >= tolerance ||
         std::fabs(a.x1 - b.x1) >= tolerance || std::fabs(a.y1 - b.y1) >= tolerance;
}

PlaceBox resized_box(const PlaceBox& r, unsigned corner, double px, double py) {
  const auto corner_at = [&](unsigned k) -> std::array<double, 2> {
    switch (k & 3) {
      case 0: return {r.x0, r.y0};
      case 1: return {r.x1, r.y0};
      case 2: return {r.x1, r.y1};
      default: return {r.x0, r.y1};
    }
  };
  // The opposite corner stays fixed.
  const auto a = corner_at(corner ^ 2);
  const auto c = corner_at(corner);
  const double sw = std::max(r.x1 - r.x0, 0.1), sh = std::max(r.y1 - r.y0, 0.1);
  const double fx = std::fabs(px - a[0]) / sw, fy = std::fabs(py - a[1]) / sh;
  // A ratio that is not a number yields to the other.
  double s = std::isnan(fx) ? fy : std::isnan(fy) ? fx : std::max(fx, fy);
  if (std::isnan(s)) s = 0;
  // The shorter side stays at least 8: 100 by 50 shrinks no further than 16 by 8.
  s = std::max(s, 8.0 / std::min(sw, sh));
  const double ex = a[0] > c[0] ? a[0] - sw * s : a[0] + sw * s;
  const double ey = a[1] > c[1] ? a[1] - sh * s : a[1] + sh * s;
  return {std::min(a[0], ex), std::min(a[1], ey), std::max(a[0], ex), std::max(a[1], ey)};
}

PlaceMatrix new_picture_matrix(std::uint32_t pw, std::uint32_t ph, const PlaceBox& page,
                               std::optional<std::array<double, 2>> centre, std::optional<double> width) {
  double w = 0;
  if (width) {
    w = *width;
  } else {
    // Two pixels per point, up to half the page width: 1000 pixels on a 612 wide page give 306,
    // not 500.
    const double by_pixels = pw * 72.0 / 144.0;
    const double half = (page.x1 - page.x0) * 0.5;
    w = std::isnan(half) ? by_pixels : std::min(by_pixels, half);
  }
  const double h = w * ph / std::max<double>(pw, 1);
  const auto c = centre.value_or(std::array<double, 2>{(page.x0 + page.x1) / 2, (page.y0 + page.y1) / 2});
  return {w, 0, 0, h, c[0] - w / 2, c[1] - h / 2};
}

}  // namespace norvane
