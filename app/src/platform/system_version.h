// The running system's version as the updater compares it: the kernel release.
#pragma once

#include <cstdint>
#include <string_view>

namespace norvane::platform {

struct SystemVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  bool operator==(const SystemVersion&) const = default;
};

// The leading numbers of a kernel release text ("6.1.0-18-amd64" gives 6.1.0); a
// number that is missing or doesn't fit reads as 0.
SystemVersion parse_kernel_release(std::string_view release);

// The running kernel's release through uname; all 0 when it can't be read.
SystemVersion system_version();

}  // namespace norvane::platform
