// The geometry of the item being placed: displayed-page points and PDF points, the
// item's corners and knob, what the pointer holds, and moving, resizing and turning.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "modes/fill/fill_state.h"
#include "pdf/doc.h"
#include "view/view_geometry.h"

namespace norvane {

// A displayed-page point (from the top-left of the page as shown, y down) as a PDF
// point of the page, and back.
Vec2 display_to_pdf(const PageInfo& page, Vec2 p);
Vec2 pdf_to_display(const PageInfo& page, Vec2 p);

// The page's width and height as shown (exchanged on a quarter-turned page).
Vec2 displayed_page_size(const PageInfo& page);

// (dx, dy) turned by θ: (dx cos θ − dy sin θ, dx sin θ + dy cos θ).
Vec2 turned(float theta, Vec2 d);

// The item's corners in displayed-page points: top-left, top-right, bottom-right,
// bottom-left.
std::array<Vec2, 4> placed_item_corners(const PlacedItem& item);

// What lies under a screen point: the knob, a corner (with its signs) or the body.
struct HandleHit {
  ItemHandle handle = ItemHandle::None;
  Vec2 corner;
};
HandleHit fill_item_handle_at(const PlacedItem& item, const PageSlot& slot, Vec2 screen);

// The knob's centre on screen: 34 pixels beyond the middle of the top edge.
Vec2 placed_item_knob(const PlacedItem& item, const PageSlot& slot);

// The drags: p is the pointer's displayed-page point.
void placed_item_move(PlacedItem& item, Vec2 p, Vec2 grab_offset, Vec2 page_size);
void placed_item_resize(PlacedItem& item, Vec2 p, const PageInfo& page);
void placed_item_turn(PlacedItem& item, Vec2 p);
// One quarter turn clockwise from the nearest quarter; back to 0 after four.
void placed_item_quarter_turn(PlacedItem& item);

// The width of the text in Helvetica per unit of size; characters without a WinAnsi
// code count as "n".
float fill_text_width(std::string_view text);

}  // namespace norvane
