// The boxes the bars and tool rows drew their items in, named, as the last frame left
// them, so that the automation can tell whether items overlap or are cut off.
#pragma once

#include <string>
#include <vector>

#include <imgui.h>

namespace norvane {

struct LayoutBox {
  std::string name;
  ImVec2 min, max;            // what was drawn
  ImVec2 clip_min, clip_max;  // what it was clipped to
};

// Notes a box drawn in this frame, clipped to the current clip rectangle.
void note_layout_box(std::string name, ImVec2 min, ImVec2 max);

// The boxes of the last frame that noted any, in the order they were noted.
std::vector<LayoutBox> last_layout_boxes();

}  // namespace norvane
