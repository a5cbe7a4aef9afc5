// Shorthands of the drawing code: a colour as ImGui draws it, and a point.
#pragma once

#include <imgui.h>

#include "ui/theme.h"

namespace norvane {

inline ImU32 col(Rgba c) { return to_imgui_u32(c); }
inline ImVec2 v2(float x, float y) { return ImVec2(x, y); }

}  // namespace norvane
