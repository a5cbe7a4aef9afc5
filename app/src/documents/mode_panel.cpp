#include "documents/mode_panel.h"

#include <imgui.h>

#include "app/app_state.h"
#include "documents/dispatch.h"

namespace norvane {

void mode_panel(AppState& app, Doc& doc) {
  if (doc.mode == Mode::View) return;
  // The row is at least 52 points high; the tool rows of the modes fill it.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 8);
  mode_tool_row(app, doc);
}

}  // namespace norvane
