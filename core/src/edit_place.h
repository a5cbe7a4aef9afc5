// Rectangles and images drawn over a page's content: "add_rects" and
// "add_image" (edits.h), and the one way an image XObject is placed on a page,
// which moving an image uses too.
#pragma once

#include <cstdint>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>

#include "ops.h"

namespace norvane::core {

// The largest JPEG file "add_image" reads; a larger one is refused before any of
// its bytes are read.
inline constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t{1} << 30;

// Draws the image object over the page's content with the matrix, under the
// first free NorvaImage<n> name of the page's resources (which the page then
// holds as its own).
Status place_image_xobject(QPDF& pdf, QPDFObjGen page, QPDFObjGen image, const Matrix& matrix);

// The first half of place_image_xobject: names the image in the page's resources
// and answers the operators that draw it with the matrix, for content the caller
// writes.
Outcome<std::string> image_draw_operators(QPDF& pdf, QPDFObjGen page, QPDFObjGen image, const Matrix& matrix);

// The cm operator of a matrix: "a b c d e f cm", numbers as content carries them.
std::string matrix_operator(const Matrix& m);

}  // namespace norvane::core
