// The tool row of Pages mode: the page commands on the left (turn left and right,
// delete, insert, extract, split), the thumbnail size on the right, and between them a
// line that counts the selected pages or explains dragging and dropping.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/theme.h"
#include "ui/widgets.h"

namespace norvane {

struct AppState;
struct Doc;

// The row, drawn every frame in the mode panel while the document is in Pages mode.
void pages_tool_row(AppState& app, Doc& doc);

// One command: an icon ("rotate-left", "rotate-right" or a glyph of the icon font)
// over a short label, with a hover text; `colour` replaces the icon's and the label's.
Response pages_tool_button(const char* icon, const char* label, const char* hover_text, bool enabled,
                           std::optional<Rgba> colour = std::nullopt);

// The painted turn icon around its centre: left or right.
void paint_rotate_icon(ImDrawList* list, ImVec2 centre, bool left, Rgba colour);
// Its strokes as polylines (the page outline's corners are drawn rounded).
std::vector<ImVec2> rotate_icon_arc(ImVec2 centre, bool left);
std::pair<ImVec2, ImVec2> rotate_icon_arrow_ends(ImVec2 centre, bool left);

// Which commands the row enables, from the page count and the target pages.
struct ToolRowState {
  bool turn = false, remove = false, extract = false, split = false;
  std::uint64_t insert_after = 0;
};
ToolRowState tool_row_state(std::uint64_t page_count, const std::vector<std::uint64_t>& targets);

// The middle line: the drag-and-drop hint, or "{} pages selected" from two pages on.
std::string tool_row_middle_text(std::uint64_t selected);
// Where that line starts: centred in the row, kept within its room [left, right].
float tool_row_middle_x(float row_centre, float text_width, float left, float right);

}  // namespace norvane
