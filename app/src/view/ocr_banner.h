// The page view's line for a running text recognition: a spinner, the progress text and
// a Cancel button, drawn in place of the document banners while the run lasts.
#pragma once

#include "view/view_geometry.h"

namespace norvane {

struct AppShared;
struct Doc;

// Draws the line when the document has a recognition run; false (nothing drawn) when
// it has none. "Cancel" drops the run.
bool ocr_progress_banner(AppShared& shared, Doc& doc, const ViewRect& area, bool dark);

}  // namespace norvane
