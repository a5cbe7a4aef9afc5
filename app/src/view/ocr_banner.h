// The page view's line for a running text recognition: a spinner, the progress text and
// a Cancel button, drawn in place of the document banners while the run lasts.
#pragma once

#include "view/view_geometry.h"

namespace norvane {

struct AppShared;
struct Doc;

// The line's Cancel button, which drops the run, and its body, taken before the page
// area so that a press on the line is the line's; nothing without a run.
void ocr_banner_input(Doc& doc, const ViewRect& area);
// Draws the line when the document has a recognition run; false (nothing drawn) when
// it has none.
bool ocr_progress_banner(AppShared& shared, Doc& doc, const ViewRect& area, bool dark);

}  // namespace norvane
