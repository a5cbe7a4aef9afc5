// The keyboard commands of the window, served once a frame from the frame's key list.
#pragma once

#include "ui/frame_keys.h"

namespace norvane {

struct AppState;

void handle_shortcuts(AppState& app);

}  // namespace norvane
