// The row under the top bar while a document is in a mode other than View.
#pragma once

namespace norvane {

struct AppState;
struct Doc;

void mode_panel(AppState& app, Doc& doc);
// The panel's height in a window `width` points wide: one line of tools, or two when the
// tool's options do not fit beside them.
float mode_panel_height(AppState& app, Doc& doc, float width);

}  // namespace norvane
