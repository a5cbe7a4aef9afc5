#include "platform/key_modifiers.h"

#include <SDL_syswm.h>

#include <optional>

namespace norvane::platform {

namespace {

// The modifiers held at the display server's last key press or release, until SDL's key
// event of it.
std::optional<unsigned> press_state;

// Called by SDL for each event it queues, on the thread that queues it. Each key event
// of SDL's comes right after the display's event it was made from.
int correct_modifiers(void*, SDL_Event* e) {
  if (e->type == SDL_SYSWMEVENT) {
    const SDL_SysWMmsg* msg = e->syswm.msg;
    if (msg && msg->subsystem == SDL_SYSWM_X11) {
      const XEvent& x = msg->msg.x11.event;
      if (x.type == KeyPress || x.type == KeyRelease) press_state = x.xkey.state;
    }
    return 0;  // only read here: the window never sees these
  }
  // Other events are let through untouched: some are queued by other threads (their
  // wake-ups), and only the window thread reads the display's events.
  if ((e->type != SDL_KEYDOWN && e->type != SDL_KEYUP) || !press_state) return 1;
  const SDL_Scancode key = e->key.keysym.scancode;
  const bool modifier = key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI;
  if (!modifier) {
    const unsigned held = *press_state;
    Uint16 mod = e->key.keysym.mod;
    auto take = [&mod](bool down, Uint16 both, Uint16 left) {
      if (!down)
        mod = static_cast<Uint16>(mod & ~both);
      else if (!(mod & both))
        mod = static_cast<Uint16>(mod | left);
    };
    take((held & ShiftMask) != 0, KMOD_SHIFT, KMOD_LSHIFT);
    take((held & ControlMask) != 0, KMOD_CTRL, KMOD_LCTRL);
    take((held & Mod1Mask) != 0, KMOD_ALT, KMOD_LALT);
    take((held & Mod4Mask) != 0, KMOD_GUI, KMOD_LGUI);
    e->key.keysym.mod = mod;
  }
  press_state.reset();
  return 1;
}

}  // namespace

void take_key_modifiers_from_display() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || SDL_strcmp(driver, "x11") != 0) return;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_SetEventFilter(correct_modifiers, nullptr);
}

}  // namespace norvane::platform
