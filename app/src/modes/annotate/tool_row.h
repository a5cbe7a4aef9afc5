// The Annotate tool row under the top bar: the eight tool tiles with the shape chooser,
// the tool's one-time hint, and the options of the current tool or of the selected
// markup (shape, thickness, text size, colour, Delete).
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

namespace norvane {

struct AppState;
struct Doc;

// The row of a document in Annotate mode, drawn every frame in the mode panel.
void annotate_tool_row(AppState& app, Doc& doc);
// The width the tools and the options of the current tool or selected markup take on one
// line.
float annotate_tool_row_width(AppState& app, Doc& doc);

// The three widths as dots; (clicked, cell) — clicked also for the cell already chosen.
std::pair<bool, std::size_t> thickness_picker(std::size_t selected);
// The six colour chips; the chip clicked this frame.
std::optional<std::size_t> colour_menu(std::optional<std::size_t> selected);

}  // namespace norvane
