// The Settings window's section bodies and the mode panel's tool rows, each picked by
// the section or mode shown; the sections and rows themselves live with their subsystems.
#pragma once

#include <cstddef>

namespace norvane {

struct AppState;
struct Doc;

// The body of the Settings window's section (0 General, 1 Signatures, 2 Updates).
void settings_window_body(AppState& app, std::size_t section);
// The tool row of a mode other than View.
void mode_tool_row(AppState& app, Doc& doc);
// The width a mode's tool row takes on one line (0 for a row that always fits one).
float mode_tool_row_width(AppState& app, Doc& doc);

}  // namespace norvane
