// Image compression: every image XObject is measured at the highest resolution
// it is shown at on any page (forms included), then downsampled to the largest
// resolution asked for and re-encoded as JPEG at the asked quality, in place,
// under its own object id. `compress_images` itself is declared in edits.h.
#pragma once

#include <map>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "content.h"
#include "ops.h"

namespace norvane::core {

// Image XObject → the highest resolution (pixels per inch) it is drawn at.
using ResolutionMap = std::map<QPDFObjGen, double>;

// Forms nested deeper than this below a page are not measured.
inline constexpr int kMaxFormDepth = 8;

// Raises the map's entries by the image draws of the content (scanned from
// `start`), and of the forms it draws, recursively, down to kMaxFormDepth.
void measure_image_placements(QPDF& pdf, const ContentOps& operations, QPDFObjectHandle resources,
                              const Matrix& start, int depth, ResolutionMap& resolutions);

}  // namespace norvane::core
