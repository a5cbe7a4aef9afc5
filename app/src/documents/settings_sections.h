// The Settings window's General and Signatures sections, and the layout pieces every
// section shares: a heading, a card and a row of a card.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ui/theme.h"

namespace norvane {

struct AppState;

// 8 points of space, the text in semibold at 14 points, 4 points of space.
void settings_heading(const char* text);
// A full-width card with a border, rounded corners and the content inside.
void settings_card(const std::function<void()>& content);
// A 44-point row: the label on the left, the control drawn from the right end.
void settings_row(const char* label, Rgba label_colour, const std::function<void()>& control);

// The entries of the Backups folder, full paths, sorted by name, leaving out hidden files
// (backups still being copied).
std::vector<std::filesystem::path> list_backups();

// The line of the Backups card for a number of backups.
std::string backups_line(std::size_t count);

void settings_general_section(AppState& app);
void settings_signatures_section(AppState& app);

}  // namespace norvane
