#include "base/version.h"

namespace norvane {

std::string version_line() { return std::string(NORVANE_VERSION) + " (" + NORVANE_BUILD + ")"; }

}  // namespace norvane
