// The running program file's path, read once from /proc/self/exe: an update renames
// the file while the program runs, so later readings would name the moved file.
#pragma once

#include <filesystem>
#include <string>

#include "base/expected.h"

namespace norvane::platform {

// The path as it was at the first call, or the system's description of why it
// couldn't be read.
Expected<std::filesystem::path> program_path();

}  // namespace norvane::platform
