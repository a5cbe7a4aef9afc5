// The signature window under the Sign tool: the chooser of kept signatures and the
// maker of a new one (drawn, typed or from a picture).
#pragma once

#include <string>
#include <vector>

#include "modes/fill/fill_state.h"

namespace norvane {

struct AppState;
struct Doc;

// The window's left edge: under the Sign button, kept 8 points inside the screen.
float sig_window_left(float button_centre_x, float screen_min_x, float screen_max_x, float width);

// Draws the window while `sig_window` is not Closed (every frame in Fill & Sign mode).
void sig_window_ui(AppState& app, Doc& doc);

// A drop of exactly one picture on a document in Fill & Sign whose signature window
// shows the maker: the maker takes it as its picture. True when it was taken.
bool sig_window_take_drop(AppState& app, const std::vector<std::string>& paths);

// Whether the window shows the maker: asked for, or the chooser while nothing is kept.
bool sig_window_shows_maker(const FillState& fill, bool any_kept);

}  // namespace norvane
