// The arithmetic of placed pictures: the box a placement matrix covers, the matrix
// that carries a picture into a moved or resized box, the clockwise quarter turn about
// its centre, the corner drag that keeps the proportions, and where a new picture goes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "modes/edit/edit_state.h"

namespace norvane {

// a b c d e f: the unit square's point (u, v) lands on (a·u + c·v + e, b·u + d·v + f).
using PlaceMatrix = std::array<double, 6>;
// x0, y0, x1, y1 in page points.
using PlaceBox = PageBox;

// The smallest box that holds the unit square under the matrix.
PlaceBox matrix_box(const PlaceMatrix& m);

// The matrix that puts what `m` placed in `from` into `to`, scaled per axis.
PlaceMatrix moved_matrix(const PlaceMatrix& m, const PlaceBox& from, const PlaceBox& to);

// A clockwise quarter turn (as the page is seen) about the centre of `box`.
PlaceMatrix quarter_turned_matrix(const PlaceMatrix& m, const PlaceBox& box);

// Whether any coordinate of the two boxes differs by `tolerance` or more.
bool boxes_differ(const PlaceBox& a, const PlaceBox& b, double tolerance);

// The box while corner k (0 (x0,y0), 1 (x1,y0), 2 (x1,y1), 3 (x0,y1)) of `start` is
// dragged to p: the opposite corner stays, the proportions are kept, the shorter side
// stays at least 8 points and the box never flips.
PlaceBox resized_box(const PlaceBox& start, unsigned corner, double px, double py);

// The matrix of a new picture of the pixel size on a page with this box: the width
// given, or the picture at 144 per inch capped at half the page width; centred on the
// point given, else on the page.
PlaceMatrix new_picture_matrix(std::uint32_t pixel_width, std::uint32_t pixel_height, const PlaceBox& page_box,
                               std::optional<std::array<double, 2>> centre, std::optional<double> width);

}  // namespace norvane
