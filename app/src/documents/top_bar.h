// The top rows of the window: the tab strip and the top bar (Menu, Sidebar, the
// document's name and details, the mode switcher, Export and the search field).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace norvane {

struct AppState;
struct DocFile;

// The details line under the document's name: "12 pages · Protected · Edited".
std::string top_bar_details(const DocFile& file);

// The search field's width: 240, or 280 in a bar 1500 points wide or wider; while it
// has the keyboard focus up to 0.3 of the bar but at most 380; never past the room
// right of the mode switcher (`room` = bar right − switcher right).
float search_field_width(float bar_width, float room, bool focused);

// One glyph of the icon font as UTF-8.
std::string icon_text(std::uint32_t code_point);

void tab_strip(AppState& app);
void top_bar(AppState& app);

}  // namespace norvane
