// What both halves of Edit mode's row under the toolbar (the tools with the text options,
// and the other tools' options) draw with: the grey of hints, and items placed from the
// row's right end leftwards.
#pragma once

#include <imgui.h>

#include "ui/theme.h"

namespace norvane {

inline Rgba hint_grey(bool dark) { return dark ? Rgba{197, 197, 197, 255} : Rgba{92, 92, 92, 255}; }

// Items placed from the right end of the row leftwards, 8 points apart. A row that only
// measures moves its right end as the items would, and draws none of them.
struct RightToLeft {
  float right, top, height;
  bool measure = false;
  // Moves the cursor to where an item of this width goes, vertically centred; whether
  // the item is to be drawn.
  bool place(float width, float item_height) {
    right -= width;
    if (!measure) ImGui::SetCursorScreenPos(ImVec2(right, top + (height - item_height) / 2));
    right -= 8;
    return !measure;
  }
};

}  // namespace norvane
