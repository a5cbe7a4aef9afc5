// The program's version and build, as the build sets them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace norvane {

namespace version_detail {
constexpr std::uint64_t decimal(std::string_view digits) {
  std::uint64_t n = 0;
  for (char c : digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  return n;
}
}  // namespace version_detail

// The running program's version text and build number.
inline constexpr std::string_view APP_VERSION = NORVANE_VERSION;
inline constexpr std::uint64_t APP_BUILD = version_detail::decimal(NORVANE_BUILD);

// "{version} ({build})", the line --version prints.
std::string version_line();

}  // namespace norvane
