// Moving a damaged kept file out of the way before the program writes its own over it.
#pragma once

#include <filesystem>

namespace norvane::platform {

// Renames `file` to "<name>.bad" in the same folder (replacing an earlier one), so that
// the fresh file written next does not destroy what a person may still want from it.
// Answers whether the file was moved.
bool set_aside_as_bad(const std::filesystem::path& file);

}  // namespace norvane::platform
