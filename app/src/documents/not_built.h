// Entry points of commands whose work comes with later versions: each says plainly,
// through the error notice, that it isn't built yet, and changes nothing else.
#pragma once

#include <cstddef>

#include "ui/theme.h"

namespace norvane {

struct AppState;
struct Doc;

void ocr_start_recognize_text(AppState& app, Doc& doc);
void check_for_updates(AppState& app);
// The body of the Settings window's section (0 General, 1 Signatures, 2 Updates).
void settings_window_body(AppState& app, std::size_t section);
// The tool row of a mode other than View.
void mode_tool_row(AppState& app, Doc& doc);

}  // namespace norvane
