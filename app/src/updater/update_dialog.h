// The updater's windows: the update dialog (a modal card with the status and the
// buttons that fit it), the ready notice and the notice after an update, both in the
// window's bottom-right corner.
#pragma once

namespace norvane {

struct AppState;

// Draws at most one of the three for this frame and carries out its answer.
void update_windows(AppState& app);

}  // namespace norvane
