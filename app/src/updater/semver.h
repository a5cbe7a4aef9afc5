// Version texts ("1.0.1", "1.0.0-beta.2") and their order, which decides together
// with the build number whether a release is newer than the running program.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norvane {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::optional<std::string> pre;  // the pre-release label, everything after the first "-"

  bool operator==(const SemVer&) const = default;
};

// Three dot-separated numbers of 1 to 9 digits, then an optional non-empty label of
// "."-separated identifiers made of ASCII letters, digits and "-". No "+" anywhere.
// A version that reads never holds a path separator.
std::optional<SemVer> parse_semver(std::string_view text);

// Numbers in order; a release after its pre-releases; labels compared with their
// digit runs as numbers and other bytes by value.
std::strong_ordering semver_cmp(const SemVer& a, const SemVer& b);

}  // namespace norvane
