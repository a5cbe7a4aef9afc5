// Writing a whole file without ever leaving it half-written: the bytes go to a
// temporary file next to the target, reach the disk, and are then renamed over it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/expected.h"

namespace norvane::platform {

// Creates or replaces the file. A failure leaves an existing file as it was and no
// temporary file behind; its text is the system's description of the error, as
// "No such file or directory (os error 2)". A replaced file keeps its permissions;
// a new one gets the usual ones (0666 less the umask).
Expected<Done> replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace norvane::platform
