#include "documents/mode_panel.h"

#include <imgui.h>

#include "app/app_state.h"
#include "documents/dispatch.h"
#include "ui/widgets.h"

namespace norvane {

void mode_panel(AppState& app, Doc& doc) {
  if (doc.mode == Mode::View) return;
  // The row is at least 52 points high; the tool rows of the modes fill it.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 8);
  mode_tool_row(app, doc);
}

float mode_panel_height(AppState& app, Doc& doc, float width) {
  // The panel's content lies between its paddings of 8.
  if (mode_tool_row_width(app, doc) > width - 16) return kToolRowLine + kToolRowSecondLine;
  return kToolRowLine;
}

}  // namespace norvane
