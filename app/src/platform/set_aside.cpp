/*
 * Appends ".bad" to the full name and renames it; a failed rename answers false instead of
 * throwing.
 */
#include "platform/set_aside.h"

#include <system_error>

namespace norvane::platform {

bool set_aside_as_bad(const std::filesystem::path& file) {
  std::filesystem::path bad = file;
  bad += ".bad";
  std::error_code ec;
  std::filesystem::rename(file, bad, ec);
  return !ec;
}

}  // namespace norvane::platform
