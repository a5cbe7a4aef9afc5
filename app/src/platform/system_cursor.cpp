#include "platform/system_cursor.h"

#include <SDL.h>

namespace norvane {

void show_crosshair_cursor() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  // Made once and kept for the life of the program, as SDL wants a cursor to outlive its use.
  static SDL_Cursor* crosshair = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
  if (crosshair) SDL_SetCursor(crosshair);
}

}  // namespace norvane
