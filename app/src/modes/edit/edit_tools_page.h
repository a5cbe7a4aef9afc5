// The image, white-out and redaction tools on the pages: boxes dragged for white-out
// and redaction, images selected, moved and resized by their corners; and what is
// drawn over the pages before the inline editor (the redaction marks, the box being
// dragged, the images' outlines and the selection with its handles).
#pragma once

#include <optional>
#include <span>

#include "view/view_frame.h"

namespace norvane {

struct AppShared;
struct Doc;

// The pointer input of the Image, Whiteout and Redact tools; true when it took this
// frame's pointer input (false with the Text tool).
bool edit_tools_input(AppShared& app, Doc& doc, const PageArea& area, const AreaResponse& response);

// The marks, the box being dragged and, with the Image tool, the images and the
// selection, clipped to the page view.
void edit_tools_overlays(AppShared& app, Doc& doc, const PageArea& area);

// The corner (0..3) of the selected image's live box within 22 pixels of the screen
// point, the first in corner order; none without a selection on a laid-out page.
std::optional<unsigned> edit_image_corner_at(std::span<const PageSlot> slots, const Doc& doc, float x, float y);

}  // namespace norvane
