// Fill & Sign's row in the mode panel: the five tools, then the options of the tool
// (or the buttons that finish the item being placed) and a one-line hint; the
// signature window hangs under the Sign tool.
#pragma once

#include <cstddef>
#include <string>

#include "modes/fill/fill_state.h"

namespace norvane {

struct AppState;
struct Doc;

// The row, every frame in Fill & Sign mode.
void fill_tool_row(AppState& app, Doc& doc);

// The caption of the Fill tool for a number of fillable fields.
std::string fill_field_caption(std::size_t fields);

// The tool's hint.
const char* fill_tool_hint(FillTool tool);

}  // namespace norvane
