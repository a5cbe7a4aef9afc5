// The dashes of an image's outline in Edit mode, laid only where the screen shows them:
// an image drawn a billion points wide has an outline of a billion dashes, almost all
// of them off the screen.
#pragma once

#include <cstddef>
#include <vector>

#include "view/view_geometry.h"

namespace norvane {

struct DashSegment {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// At most this many dashes for one outline: the edges of a full screen come to a
// few thousand pixels, a dash and its gap to 8.
inline constexpr std::size_t kMaxOutlineDashes = 2048;

// Dashes of 5 and gaps of 3 along the outline of `box`, measured from its top-left
// corner round to the right, clipped to `clip`, at most kMaxOutlineDashes of them. A
// box or clip that is not finite gives none.
std::vector<DashSegment> dashed_outline(const ViewRect& box, const ViewRect& clip);

}  // namespace norvane
