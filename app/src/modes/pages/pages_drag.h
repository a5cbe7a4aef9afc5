// Dragging pages in the grid to a new place and dropping files from outside between
// pages: the drag from its start to the drop (scrolling by itself near the grid's top
// and bottom edges), the gap marker, the ghost that follows the pointer, and where
// dropped PDFs and pictures are inserted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <imgui.h>

#include "modes/pages/pages_state.h"
#include "modes/pages/selection.h"

namespace norvane {

struct AppState;
struct Doc;

// A card reported the start of a drag: an unselected page becomes the selection.
void pages_drag_start(PagesSelRef doc, std::uint64_t page);

// The scroll step for a pointer at height y while the button is held: 2 to 20 points
// a frame into the 40-point bands at the viewport's top and bottom, none elsewhere.
std::optional<float> drag_scroll_step(float y, const std::optional<std::pair<ImVec2, ImVec2>>& viewport);

// One frame of a drag: the pointer (when known) and the primary button. Answers the
// move to carry out when the button was released at a known gap; asks for a repaint
// through `repaint` while the grid scrolls by itself.
struct PagesDragMove {
  std::vector<std::uint64_t> pages;
  std::uint64_t gap = 0;
};
std::optional<PagesDragMove> pages_drag_step(PagesState& s, std::optional<ImVec2> pointer, bool button_down,
                                             bool& repaint);

// Files from outside over the window (n of them) while no page drag runs: the gap
// follows the pointer over the grid.
void pages_files_hover(PagesState& s, std::size_t hovering, std::optional<ImVec2> pointer);

// Where files dropped on the grid go: the gap under the first pointer inside the grid,
// else the gap last shown, else the end; never past the page count.
std::uint64_t files_drop_gap(const PagesState& s, std::optional<ImVec2> os_pointer, std::optional<ImVec2> pointer,
                             std::uint64_t page_count);

// The dropped PDFs and pictures inserted at that gap, the outcome on the status line.
void pages_drop_files(AppState& app, Doc& doc, std::vector<std::filesystem::path> paths);

// The ghost's page rectangle for a thumbnail of w × h: at most 90 points, never
// grown, its top-left 12 points right of and below the pointer.
std::pair<ImVec2, ImVec2> ghost_rect(ImVec2 pointer, float w, float h);

// The gap's bar on the grid's layer.
void draw_drop_marker(ImDrawList* list, const PagesState& s, bool dark);
// The ghost of the dragged pages above everything, with the first page's preview.
void draw_drag_ghost(const Doc& doc, bool dark);

}  // namespace norvane
