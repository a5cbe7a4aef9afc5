// An image's dashed outline is laid only where the screen shows it, and never past its
// bound, however far the image reaches.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "modes/edit/dashed_outline.h"

namespace norvane {
namespace {

TEST(DashedOutline, DashesStayOnTheScreenAndWithinTheirBound) {
  const ViewRect screen{0, 0, 1920, 1080};
  struct Case {
    const char* what;
    ViewRect box;
    std::size_t at_least, at_most;
  };
  const Case cases[] = {
      // 4 sides of 80 pixels: 40 dashes of 5 with gaps of 3.
      {"a box on the screen", {100, 100, 180, 180}, 40, 40},
      {"a box a billion pixels wide", {72, -1e9f, 1e9f, 700}, 100, kMaxOutlineDashes},
      {"a box around the whole screen", {-1e9f, -1e9f, 1e9f, 1e9f}, 0, 0},
      {"a box off the screen", {3000, 3000, 4000, 4000}, 0, 0},
      {"a box that is not finite", {0, 0, INFINITY, 100}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<DashSegment> dashes = dashed_outline(c.box, screen);
    EXPECT_GE(dashes.size(), c.at_least);
    EXPECT_LE(dashes.size(), c.at_most);
    for (const DashSegment& d : dashes) {
      EXPECT_GE(std::min(d.x0, d.x1), screen.min_x);
      EXPECT_LE(std::max(d.x0, d.x1), screen.max_x);
      EXPECT_GE(std::min(d.y0, d.y1), screen.min_y);
      EXPECT_LE(std::max(d.y0, d.y1), screen.max_y);
      EXPECT_LE(std::hypot(d.x1 - d.x0, d.y1 - d.y0), 5.0f + 1e-3f);
    }
  }
}

}  // namespace
}  // namespace norvane
