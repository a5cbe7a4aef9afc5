// System libraries that only some commands need (text recognition, printing, the
// update check's downloads), opened at their first use instead of at the program's
// start, so that the start loads fewer libraries.
#pragma once

#include <dlfcn.h>

namespace norvane::platform {

// Opens the library by its file name (its SONAME) for the program's life, its symbols
// kept to itself; null when it can't be opened.
void* open_system_library(const char* soname);

// Sets `fn` to the library's function `name`; false when the library has none.
template <class F>
bool bind_function(void* library, const char* name, F& fn) {
  fn = reinterpret_cast<F>(::dlsym(library, name));
  return fn != nullptr;
}

}  // namespace norvane::platform
