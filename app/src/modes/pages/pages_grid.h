// The page grid of Pages mode: every frame it lays the pages out as cards in a
// scrolling area, draws the rows near the view with their thumbnails from the page
// view's preview cache, asks the PDF thread for the thumbnails it lacks (the visible
// ones first), and carries out the clicks, double-clicks and card menu choices.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <imgui.h>

#include "modes/pages/pages_state.h"
#include "modes/pages/selection.h"
#include "pdf/doc.h"
#include "pdf/worker.h"

namespace norvane {

struct AppState;
struct Doc;

// The card menu's entries.
enum class PageMenuAction { RotateLeft = 0, RotateRight = 1, InsertBlankAfter = 2, Extract = 3, Delete = 4 };

// What the grid's body reports for the frame; each starts empty.
struct GridReports {
  std::vector<std::pair<bool, RenderRequest>> requests;  // (off screen, request), in grid order
  std::optional<std::pair<std::uint64_t, PageMenuAction>> menu_choice;
  std::optional<std::uint64_t> opened;  // double-clicked
  std::optional<std::pair<std::uint64_t, ClickMods>> click;
  std::optional<std::uint64_t> drag_start;
  std::uint64_t cards = 0;  // cards built
};

// The grid for the active document in Pages mode, filling the current window's area.
void pages_frame(AppState& app, Doc& doc);

// Which pages may keep showing their older thumbnail after the document changed:
// pages before the first page an operation changed, and pages whose box and turn
// stayed the same. Updates the remembered boxes and version.
void preview_keep_flags(PagesState& pages, std::vector<PageBoxEntry> boxes, std::uint64_t version);

// The scroll offset this frame's requests ask for: the row of `scroll_to_page` brought
// into view (28 points below the top), else the pending offset. Both are used up.
std::optional<float> grid_scroll_target(PagesState& pages, const GridLayout& layout);

// The rows to draw for a view from `top` to `bottom` (grid coordinates): [first, end).
std::pair<std::size_t, std::size_t> grid_rows_to_build(const GridLayout& layout, float top, float bottom);

// Each page's shown size: its box, width and height swapped for a quarter turn.
std::vector<std::pair<float, float>> grid_page_sizes(std::span<const PageInfo> pages);

// The card menu's content: the chosen entry, if any.
std::optional<PageMenuAction> page_context_menu(bool deletes_every_page);

// Visible requests first (the order kept within each group), then `after`.
std::vector<RenderRequest> order_grid_requests(std::vector<std::pair<bool, RenderRequest>> reported,
                                               std::vector<RenderRequest> after);

}  // namespace norvane
