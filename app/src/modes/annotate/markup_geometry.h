// Markups on the screen: the rectangle a markup covers on a laid-out page, the markup
// under a point, the handles of the selected markup, the moved or resized copy of a
// markup during a drag, and the nearest entries of the width and colour tables.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "modes/annotate/markup.h"
#include "view/view_geometry.h"

namespace norvane {

struct AppShared;
struct Doc;

// The subtypes the pointer can select (links, widgets and popups never are).
bool is_selectable_subtype(std::string_view subtype);

// The page box the markup is selected, handled and resized by: its rectangle, except
// for a pen drawing, whose box is that of its points with the drawing's margin (the
// rectangle of a drawing from another program need not hold its strokes).
std::array<float, 4> markup_bounds(const Markup& markup);

// The markup's box on the screen through the slot, with the page's rotation.
ViewRect markup_screen_rect(const PageSlot& slot, const Markup& markup);

// The last selectable markup of the list whose screen rectangle, grown by 6 pixels on
// every side, holds the point (edges included).
std::optional<Markup> markup_hit_in(std::span<const Markup> markups, const PageSlot& slot, float x, float y);
// The same over the slot's page of the document's markups.
std::optional<Markup> markup_hit_test(AppShared& app, Doc& doc, const PageSlot& slot, float x, float y);

// A resize handle: its number and where it lies on the screen.
struct MarkupHandle {
  std::size_t id = 0;
  ImVec2 at;
};
// A line's two ends, or the four corners of a drawing, stamp, rectangle, oval or text
// box (x0 y0, x1 y0, x1 y1, x0 y1 in page terms); none for every other markup.
std::vector<MarkupHandle> markup_handles(const Markup& markup, const PageSlot& slot);

enum class DragMode { Move, Resize };

// The copy of the markup for a pointer that went from `press` to `current` (page
// points): moved whole, or resized by one handle, never smaller than 8 points a side.
Markup markup_drag(const Markup& markup, DragMode mode, std::size_t handle, MarkupPoint press, MarkupPoint current);

// Maps the markup's points and rectangle from its rectangle onto `target`.
void scale_markup_points(Markup& markup, const std::array<float, 4>& target);

// The width table's entry nearest to a width (ties go to the thinner one).
std::size_t nearest_width_index(float width);
// The palette entry nearest to a colour by the sum of channel differences, when that sum
// is below 0.25; none otherwise and for a markup without colour.
std::optional<std::size_t> nearest_palette_index(const std::optional<Rgb>& colour);

}  // namespace norvane
