// The window manager's light or dark title bar.
#pragma once

#include <SDL.h>

namespace norvane::platform {

// On X11 sets _GTK_THEME_VARIANT to "dark" or "light"; elsewhere nothing.
void set_title_bar_dark(SDL_Window* window, bool dark);

}  // namespace norvane::platform
