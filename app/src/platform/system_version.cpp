/*
 * Reads up to three dot-separated numbers from uname's release text, stopping at the first that
 * fails to parse.
 */
#include "platform/system_version.h"

#include <sys/utsname.h>

#include <charconv>

namespace norvane::platform {

SystemVersion parse_kernel_release(std::string_view release) {
  std::uint32_t numbers[3] = {0, 0, 0};
  const char* at = release.data();
  const char* end = release.data() + release.size();
  for (int k = 0; k < 3; ++k) {
    std::uint32_t n = 0;
    const auto [next, ec] = std::from_chars(at, end, n);
    if (ec != std::errc()) break;
    numbers[k] = n;
    // In "6.1.0-18-amd64" the "-" after 0 stops the loop; in "6.1" the end does, leaving patch 0.
    if (next == end || *next != '.') break;
    at = next + 1;
  }
  return SystemVersion{numbers[0], numbers[1], numbers[2]};
}

SystemVersion system_version() {
  struct utsname name {};
  if (::uname(&name) != 0) return {};
  return parse_kernel_release(name.release);
}

}  // namespace norvane::platform
