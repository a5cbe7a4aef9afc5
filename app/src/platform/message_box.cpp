/*
 * The message is flushed to standard error before the box opens, so it is out even if no box can
 * be shown; a DISPLAY or WAYLAND_DISPLAY set to an empty text counts as none.
 */
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace norvane::platform {

void show_error_box(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display && *display) || (wayland && *wayland))
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Norvane", message.c_str(), nullptr);
}

}  // namespace norvane::platform
