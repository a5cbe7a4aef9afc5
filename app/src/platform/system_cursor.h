// The system's crosshair pointer, which the GUI toolkit's own cursor set lacks.
#pragma once

namespace norvane {

// Shows the crosshair for the rest of this frame; nothing without a video subsystem.
void show_crosshair_cursor();

}  // namespace norvane
