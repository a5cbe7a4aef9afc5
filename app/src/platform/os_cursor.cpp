/*
 * Takes the window's position from the pointer's, then divides by pixels per point: pointer 500,
 * window 300 and 2 pixels per point give 100.
 */
#include "platform/os_cursor.h"

#include <SDL.h>

namespace norvane {

std::optional<ImVec2> pointer_from_os_cursor(float pixels_per_point) {
  // Written as a negation so that NaN is refused too.
  if (!(pixels_per_point > 0) || SDL_WasInit(SDL_INIT_VIDEO) == 0) return std::nullopt;
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  if (!window) return std::nullopt;
  int x = 0, y = 0, left = 0, top = 0;
  SDL_GetGlobalMouseState(&x, &y);
  SDL_GetWindowPosition(window, &left, &top);
  return ImVec2(static_cast<float>(x - left) / pixels_per_point, static_cast<float>(y - top) / pixels_per_point);
}

}  // namespace norvane
