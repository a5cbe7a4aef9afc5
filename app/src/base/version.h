// The program's version and build, as the build sets them.
#pragma once

#include <string>

namespace norvane {

// "{version} ({build})", the line --version prints.
std::string version_line();

}  // namespace norvane
