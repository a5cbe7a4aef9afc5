/*
 * Tells the window manager which title bar to draw by writing a text property on the SDL window
 * and flushing it. The three Xlib functions are looked up once and kept. When one is missing, or
 * the window isn't an X11 one, the call does nothing.
 */
#include "platform/title_bar.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstring>

namespace norvane::platform {

namespace {

// The few Xlib calls needed, taken from the libX11 that SDL has loaded already.
struct Xlib {
  using InternAtom = unsigned long (*)(Display*, const char*, int);
  using ChangeProperty = int (*)(Display*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*,
                                 int);
  using Flush = int (*)(Display*);
  InternAtom intern_atom = nullptr;
  ChangeProperty change_property = nullptr;
  Flush flush = nullptr;
  bool ok = false;
};

// The static keeps the first answer, even a failed one, and RTLD_NOLOAD finds only a library
// already in the process, so call this after the X11 check.
const Xlib& xlib() {
  static const Xlib x = [] {
    Xlib x;
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!lib) return x;
    x.intern_atom = reinterpret_cast<Xlib::InternAtom>(dlsym(lib, "XInternAtom"));
    x.change_property = reinterpret_cast<Xlib::ChangeProperty>(dlsym(lib, "XChangeProperty"));
    x.flush = reinterpret_cast<Xlib::Flush>(dlsym(lib, "XFlush"));
    x.ok = x.intern_atom && x.change_property && x.flush;
    return x;
  }();
  return x;
}

}  // namespace

void set_title_bar_dark(SDL_Window* window, bool dark) {
  SDL_SysWMinfo info;
  // SDL checks this version before it fills the struct, so it must be set first.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  const Xlib& x = xlib();
  if (!x.ok) return;
  Display* display = info.info.x11.display;
  unsigned long property = x.intern_atom(display, "_GTK_THEME_VARIANT", 0);
  unsigned long utf8 = x.intern_atom(display, "UTF8_STRING", 0);
  const char* value = dark ? "dark" : "light";
  constexpr int kPropModeReplace = 0;
  x.change_property(display, info.info.x11.window, property, utf8, 8, kPropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), static_cast<int>(std::strlen(value)));
  // Xlib buffers requests; without the flush the change could wait for later traffic.
  x.flush(display);
}

}  // namespace norvane::platform
