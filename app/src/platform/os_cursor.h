// The system's pointer position in the window's points, read from the desktop itself:
// it is known even while the desktop holds the window's pointer events back (as it
// does while files are dragged over the window).
#pragma once

#include <optional>

#include <imgui.h>

namespace norvane {

// With the window's pixels per point; none without a window or when the desktop does
// not tell.
std::optional<ImVec2> pointer_from_os_cursor(float pixels_per_point);

}  // namespace norvane
