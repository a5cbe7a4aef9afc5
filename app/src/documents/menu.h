// The main menu under the top bar's Menu button and its View submenu.
#pragma once

#include <string>

#include "ui/theme.h"

namespace norvane {

struct AppState;
struct DocFile;

// "Undo {label}   Ctrl+Z" for the newest undo step, "Undo   Ctrl+Z" with none; the same
// for Redo with Ctrl+Y.
std::string undo_row_label(const DocFile& file);
std::string redo_row_label(const DocFile& file);

void main_menu(AppState& app, Rgba text_colour);

}  // namespace norvane
