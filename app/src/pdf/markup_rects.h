// Room for the markup that PDFium draws itself. A markup written without an appearance
// stream (pen drawings, highlights and the like from other programs) gets one from
// PDFium when its page is first drawn, laid out in the annotation's /Rect: a pen drawing
// whose rectangle does not hold its strokes is cut to that rectangle, and a highlight
// whose rectangle lies elsewhere than its quads is flattened onto that rectangle.
#pragma once

#include "pdf/pdfium.h"

namespace norvane {

// Gives every such markup of the page, before the page is first drawn, the rectangle its
// drawing needs: the bounds of a pen drawing's points when its /Rect does not hold them,
// the bounds of a text markup's quads when its /Rect differs from them. Each annotation
// changed is marked as one whose appearance PDFium made up, so that a save puts it back
// as it was loaded (`engine_save_bytes`). Markups with an appearance of their own, and
// pages drawn before, are left alone.
void fit_markup_rects(const Pdfium& pdfium, FPDF_PAGE page);

}  // namespace norvane
