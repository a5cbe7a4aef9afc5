// Markups drawn with the GUI's painter for the live previews, the selection frame with
// its handles, and the small shape icons of the tool row.
#pragma once

#include <optional>

#include <imgui.h>

#include "modes/annotate/markup.h"
#include "modes/annotate/tools.h"
#include "ui/theme.h"
#include "view/view_geometry.h"

namespace norvane {

// An opaque 8-bit colour from a markup colour (black without one).
Rgba markup_paint_colour(const std::optional<Rgb>& colour);

void paint_markup(ImDrawList* list, const PageSlot& slot, const Markup& markup);
// The frame (none for a line) and the handles of the selected markup.
void paint_markup_selection(ImDrawList* list, const PageSlot& slot, const Markup& markup, Rgba accent, bool dark);
// A shape's icon centred on (cx, cy); none paints the strike-out "S".
void paint_shape_icon(ImDrawList* list, float cx, float cy, std::optional<ShapeKind> shape, Rgba colour);

}  // namespace norvane
