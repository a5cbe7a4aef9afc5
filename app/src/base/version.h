// The program's version and build, as the build sets them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace norvane {

// The running program's version text and build number. They live in one source file
// of their own, which also carries the program file's version note, so that a build
// of another version differs in that file alone.
extern const std::string_view APP_VERSION;
extern const std::uint64_t APP_BUILD;

// "{version} ({build})", the line --version prints.
std::string version_line();

}  // namespace norvane
