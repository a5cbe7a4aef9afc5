// The modifiers a key was pressed with, as the display server tells them. SDL keeps the
// modifiers held from the key events it passes on, and on X11 it drops a key's release
// now and then when the next key comes at the same instant (as auto-type tools and fast
// typists send them): Shift let go after typing "B" then stays held for SDL, and the Tab
// that follows comes as Shift+Tab. The X server's own record of each press holds the
// modifiers truly down.
#pragma once

#include <SDL.h>

namespace norvane::platform {

// From now on each key press and release SDL queues, other than a modifier's, carries the
// modifiers the display server gave with it (on X11; elsewhere nothing changes). Called once, on the window thread, after
// SDL's video start.
void take_key_modifiers_from_display();

}  // namespace norvane::platform
