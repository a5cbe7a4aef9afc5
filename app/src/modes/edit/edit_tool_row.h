// Edit mode's row under the toolbar: the tool strip, then the options of the current
// tool and a one-line hint.
#pragma once

#include <string>

namespace norvane {

struct AppState;
struct Doc;

// The strip of the four tools, then the options and the hint in the rest of the row.
void edit_tool_row(AppState& app, Doc& doc);

// The width the tools and the current tool's options take on one line.
float edit_tool_row_width(AppState& app, Doc& doc);

// A text size as the options show it: "12 pt" (whole within 0.05), else "10.5 pt".
std::string edit_drag_value_format(double size);

}  // namespace norvane
