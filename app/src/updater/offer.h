// Whether a release from the manifest is offered to the running program: fixed rules
// in a fixed order, the download address checked and resolved on the update site.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "platform/system_version.h"
#include "updater/manifest.h"
#include "updater/update_error.h"

namespace norvane {

// The running side of the rules: the program's version and build and the system's
// version.
struct RunningSide {
  std::string version;
  std::uint64_t build = 0;
  platform::SystemVersion system;
};

// The program's own version and build and the running kernel's version.
RunningSide running_side();

struct Offer {
  bool offered = false;  // false: the release is not newer, which is no error
  std::string url;       // offered: the resolved download address
  bool operator==(const Offer&) const = default;
};

// Product, architecture, version and build, size, digest and signature form, the
// download address, newer or not, the minimum system version, in that order; the
// first rule that decides answers. `site_base` is an http(s) address.
Expected<Offer, UpdateError> check_offer(const Manifest& release, const RunningSide& running,
                                         std::string_view site_base);

// A release is newer only when both its version and its build are above the
// running ones (a running version that doesn't read counts as older).
bool is_newer_release(std::string_view offered_version, std::uint64_t offered_build, std::string_view running_version,
                      std::uint64_t running_build);

// A site-relative address of a ".zip" that can't climb out of the site (no scheme,
// no "//", "\", "#", white space, control characters, escaped "." "/" "\", empty
// or dot pieces); answers the site base without trailing "/" followed by the
// address exactly as written, query included.
Expected<std::string, UpdateError> check_download_address(std::string_view url, std::string_view site_base);

// "6", "6.1", "6.1.0": 1 to 3 dot-separated numbers that fit in 64 bits.
std::optional<std::vector<std::uint64_t>> parse_minimum_system(std::string_view text);

}  // namespace norvane
