/*
 * RTLD_NOW resolves undefined functions at once, so a failure shows here, not mid-call.
 */
#include "platform/system_library.h"

namespace norvane::platform {

void* open_system_library(const char* soname) { return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

}  // namespace norvane::platform
