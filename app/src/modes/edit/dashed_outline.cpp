#include "modes/edit/dashed_outline.h"

#include <algorithm>
#include <cmath>

namespace norvane {

std::vector<DashSegment> dashed_outline(const ViewRect& box, const ViewRect& clip) {
  std::vector<DashSegment> dashes;
  for (float v : {box.min_x, box.min_y, box.max_x, box.max_y, clip.min_x, clip.min_y, clip.max_x, clip.max_y})
    if (!std::isfinite(v)) return dashes;
  // Positions in double: a float stops telling neighbouring pixels apart past 2^24.
  const double x0 = box.min_x, y0 = box.min_y, x1 = box.max_x, y1 = box.max_y;
  const double corners[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
  constexpr double kDash = 5, kPeriod = 8;
  double along = 0;  // the outline's length before this side
  for (int i = 0; i < 4 && dashes.size() < kMaxOutlineDashes; ++i) {
    const double ax = corners[i][0], ay = corners[i][1], ex = corners[i + 1][0], ey = corners[i + 1][1];
    const double len = std::fabs(ex - ax) + std::fabs(ey - ay);  // each side runs along one axis
    const bool across = ay == ey;                                // the side runs along x
    const double dir = across ? (ex >= ax ? 1 : -1) : (ey >= ay ? 1 : -1);
    const double start = across ? ax : ay;
    const double fixed = across ? ay : ax;
    const double lo = across ? clip.min_x : clip.min_y, hi = across ? clip.max_x : clip.max_y;
    const double fixed_lo = across ? clip.min_y : clip.min_x, fixed_hi = across ? clip.max_y : clip.max_x;
    if (len > 0 && fixed >= fixed_lo && fixed <= fixed_hi) {
      // The stretch of the side, as distances from its start, that falls within the clip.
      double t0 = dir > 0 ? lo - start : start - hi;
      double t1 = dir > 0 ? hi - start : start - lo;
      t0 = std::max(t0, 0.0);
      t1 = std::min(t1, len);
      // The first dash that reaches into the stretch, counted from the outline's start.
      for (double s = std::floor((along + t0) / kPeriod) * kPeriod - along; s < t1; s += kPeriod) {
        const double a = std::max(s, t0), b = std::min(s + kDash, t1);
        if (b <= a) continue;
        if (dashes.size() >= kMaxOutlineDashes) break;
        if (across)
          dashes.push_back({float(start + dir * a), float(fixed), float(start + dir * b), float(fixed)});
        else
          dashes.push_back({float(fixed), float(start + dir * a), float(fixed), float(start + dir * b)});
      }
    }
    along += len;
  }
  return dashes;
}

}  // namespace norvane
