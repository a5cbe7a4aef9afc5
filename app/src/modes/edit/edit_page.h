// Edit mode on the pages: each frame the page view hands over the pointer (clicks that
// open the text editor, boxes dragged for white-out and redaction, images selected,
// moved and resized by their corners) and then lets Edit mode draw over the pages (the
// redaction marks, the box being dragged, the images' outlines and the selection with
// its handles).
#pragma once

#include <optional>
#include <span>

#include "view/view_frame.h"

namespace norvane {

struct AppShared;
struct Doc;

// True when Edit mode took this frame's pointer input.
bool edit_page_input(AppShared& app, Doc& doc, const PageArea& area, const AreaResponse& response);

// Draws over the pages, clipped to the page view.
void edit_page_overlays(AppShared& app, Doc& doc, const PageArea& area);

// The corner (0..3) of the selected image's live box within 22 pixels of the screen
// point, the first in corner order; none without a selection on a laid-out page.
std::optional<unsigned> edit_image_corner_at(std::span<const PageSlot> slots, const Doc& doc, float x, float y);

}  // namespace norvane
