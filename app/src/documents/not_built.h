// Entry points of commands whose work comes with later versions: each says plainly,
// through the error notice, that it isn't built yet, and changes nothing else. The
// dispatchers at the end pick the section or mode; each mode and section that lands
// takes its stub out of here and declares its own function in its folder.
#pragma once

#include <cstddef>

#include "ui/theme.h"

namespace norvane {

struct AppState;
struct Doc;

void ocr_start_recognize_text(AppState& app, Doc& doc);

// The Settings window's sections.
// The tool rows of the modes other than View.
void annotate_tool_row(AppState& app, Doc& doc);

// The body of the Settings window's section (0 General, 1 Signatures, 2 Updates).
void settings_window_body(AppState& app, std::size_t section);
// The tool row of a mode other than View.
void mode_tool_row(AppState& app, Doc& doc);

}  // namespace norvane
