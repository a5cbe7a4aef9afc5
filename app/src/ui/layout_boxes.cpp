/*
 * Collects named boxes in one static list, stamped with the frame they belong to.
 */
#include "ui/layout_boxes.h"

#include <utility>

namespace norvane {

namespace {

struct NotedBoxes {
  int frame = -1;
  std::vector<LayoutBox> boxes;
};

NotedBoxes& noted_boxes() {
  static NotedBoxes noted;
  return noted;
}

}  // namespace

void note_layout_box(std::string name, ImVec2 min, ImVec2 max) {
  NotedBoxes& noted = noted_boxes();
  const int frame = ImGui::GetFrameCount();
  // Cleared at a new frame's first note rather than at its start, so a frame that notes nothing
  // keeps the earlier boxes.
  if (noted.frame != frame) noted.boxes.clear(), noted.frame = frame;
  ImDrawList* list = ImGui::GetWindowDrawList();
  noted.boxes.push_back(LayoutBox{std::move(name), min, max, list->GetClipRectMin(), list->GetClipRectMax()});
}

std::vector<LayoutBox> last_layout_boxes() { return noted_boxes().boxes; }

}  // namespace norvane
