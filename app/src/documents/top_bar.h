// The top rows of the window: the tab strip and the top bar (Menu, Sidebar, the
// document's name and details, the mode switcher, Export and the search field).
#pragma once

#include <cstddef>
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

// Where the mode switcher goes in a bar from `left` to `right` whose title starts at
// `title_x`, its labels `labels_w` wide in all: centred, with segments 28 points wider
// than their labels, while the narrowest search field and Export fit to its right; else
// moved left, at most to the title's start; else with narrower segments (12 at least).
struct TopBarRow {
  float switcher_x = 0, switcher_w = 0, segment_pad = 28;
};
TopBarRow top_bar_row(float left, float right, float title_x, float labels_w);

// The tabs the strip shows in a window `width` points wide, and their width: 200 points
// while every tab fits before the Open… button; narrower, down to 100, while they all
// fit; past that as many as fit at 100, the run of tabs from `first` moved only as far
// as it takes to show the active tab. The tabs and the button stay whole in the window.
struct TabRun {
  std::size_t first = 0, count = 0;
  float tab_w = 200;
};
TabRun tab_strip_run(float width, std::size_t tabs, std::size_t active, std::size_t first);

// One glyph of the icon font as UTF-8.
std::string icon_text(std::uint32_t code_point);

void tab_strip(AppState& app);
void top_bar(AppState& app);

}  // namespace norvane
