/*
 * Decides whether a manifest describes a release this computer can take, and from where to
 * download it. The rules run in a fixed order and the first one broken gives the error, so the
 * product and architecture are settled before the finer fields. A manifest that passes but isn't
 * newer gives an empty offer, not an error. A newer one must also suit the running system, and
 * then the offer carries the full download address. Nothing is fetched here, and the signature is
 * checked for its form only.
 */
#include "updater/offer.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/numbers.h"
#include "base/text.h"
#include "base/version.h"
#include "updater/base64.h"
#include "updater/semver.h"
#include "updater/update_site.h"

namespace norvane {

namespace {

constexpr std::uint64_t kMaxReleaseSize = 536870912;  // 512 MiB

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Control characters (C0, DEL, C1) and Unicode white space anywhere in the text.
bool has_control_or_space(std::string_view text) {
  // The text is compared as UTF-16 units, not bytes: the bytes 0x80 to 0x9F also occur inside
  // ordinary UTF-8 letters, which would then be mistaken for C1 controls.
  const std::u16string units = to_utf16(text);
  return std::any_of(units.begin(), units.end(),
                     [](char16_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || is_white_space(c); });
}

}  // namespace

RunningSide running_side() { return RunningSide{std::string(APP_VERSION), APP_BUILD, platform::system_version()}; }

// Version and build must both be higher. Against a running 1.2.0 build 7, an offered 1.3.0 build 7
// is refused for its build and 1.2.0 build 8 for its version, while 1.3.0 build 8 is newer. If the
// running version can't be parsed, the higher build alone decides.
bool is_newer_release(std::string_view offered_version, std::uint64_t offered_build, std::string_view running_version,
                      std::uint64_t running_build) {
  const auto offered = parse_semver(offered_version);
  if (!offered || offered_build <= running_build) return false;
  const auto running = parse_semver(running_version);
  if (!running) return true;
  return semver_cmp(*offered, *running) == std::strong_ordering::greater;
}

Expected<std::string, UpdateError> check_download_address(std::string_view url, std::string_view site_base) {
  const bool refused = [&] {
    // The address must be a path from the site's root. Two leading slashes would name another host
    // under the URL rules.
    if (url.empty() || url.front() != '/' || url.starts_with("//")) return true;
    if (url.find('\\') != std::string_view::npos || url.find("://") != std::string_view::npos ||
        url.find('#') != std::string_view::npos)
      return true;
    if (has_control_or_space(url)) return true;
    // The query is cut off, so the path rules below don't apply to it. Lower case lets one
    // spelling of each escape cover both, as in %2E and %2e.
    const std::string path = ascii_lower(std::string(url.substr(0, url.find('?'))));
    // The escapes for dot, slash and backslash are refused, because a server may decode them into
    // path steps that the piece check below wouldn't see.
    if (path.find("%2e") != std::string::npos || path.find("%2f") != std::string::npos ||
        path.find("%5c") != std::string::npos)
      return true;
    // Walks the pieces between slashes, starting after the first one. "/linux/app.zip" gives
    // "linux" and then "app.zip", where no further slash ends the loop. "/linux//app.zip" is
    // refused for its empty piece and "/linux/../app.zip" for its step upwards.
    std::size_t start = 1;
    while (true) {
      const std::size_t slash = path.find('/', start);
      const std::string_view piece =
          std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (piece.empty() || piece == "." || piece == "..") return true;
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    return !path.ends_with(".zip");
  }();
  if (refused) {
    return unexpected(
        UpdateError{UpdateErrorKind::Malformed,
                    fmt::format("The release’s download address ({}) isn’t on {}.", url, url_host(site_base))});
  }
  // The path brings its own leading slash, so those at the end of the base are removed first to
  // avoid doubling.
  return trim_trailing_slashes(site_base) + std::string(url);
}

// Accepts one to three numbers: "6.1" gives 6 and 1. Empty text, "6." and "6..1" fail on an empty
// piece, and a fourth number is refused before it is added.
std::optional<std::vector<std::uint64_t>> parse_minimum_system(std::string_view text) {
  std::vector<std::uint64_t> numbers;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view piece =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (piece.empty() || piece.front() == '+') return std::nullopt;
    auto n = parse_unsigned<std::uint64_t>(piece);
    if (!n || numbers.size() == 3) return std::nullopt;
    numbers.push_back(*n);
    if (dot == std::string_view::npos) return numbers;
    start = dot + 1;
  }
}

Expected<Offer, UpdateError> check_offer(const Manifest& r, const RunningSide& running, std::string_view site_base) {
  const std::string host = url_host(site_base);
  if (r.app != kUpdateAppId) {
    return unexpected(
        UpdateError{UpdateErrorKind::WrongApp,
                    fmt::format("The release information on {} is for “{}”, not {}.", host, r.app, kProductName)});
  }
  if (std::find(r.architectures.begin(), r.architectures.end(), "x64") == r.architectures.end()) {
    return unexpected(
        UpdateError{UpdateErrorKind::Architecture,
                    fmt::format("{} {} on {} isn’t built for 64-bit (x64) Linux, so it can’t be installed.",
                                kProductName, r.version, host)});
  }
  if (!parse_semver(r.version) || r.build == 0) {
    return unexpected(UpdateError{
        UpdateErrorKind::Malformed,
        fmt::format("The release information on {} has an invalid version ({}, build {}).", host, r.version, r.build)});
  }
  // The signature must decode to exactly 64 bytes, but whether it matches the archive isn't
  // decided here. The size may be from 1 up to and including the limit.
  const auto signature = base64_decode(r.signature);
  if (!signature || signature->size() != 64 || r.size < 1 || r.size > kMaxReleaseSize || r.sha256.size() != 64 ||
      !std::all_of(r.sha256.begin(), r.sha256.end(), is_hex)) {
    return unexpected(
        UpdateError{UpdateErrorKind::Malformed,
                    fmt::format("The release information on {} is incomplete (size, checksum or signature).", host)});
  }
  auto url = check_download_address(r.url, site_base);
  if (!url) return unexpected(std::move(url.error()));
  // This comes after the checks above, so a faulty manifest is reported even when its release is
  // no newer. It comes before the system check, so a computer that is up to date isn't told that
  // its Linux is too old.
  if (!is_newer_release(r.version, r.build, running.version, running.build)) return Offer{};
  const auto minimum = parse_minimum_system(r.minimum_system_version);
  if (!minimum) {
    return unexpected(UpdateError{UpdateErrorKind::Malformed,
                                  fmt::format("The release information on {} has an invalid Linux version ({}).", host,
                                              r.minimum_system_version)});
  }
  const std::uint64_t have[3] = {running.system.major, running.system.minor, running.system.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    // Numbers the manifest leaves out count as 0, so "6.2" means 6.2.0. The first differing number
    // decides: 6.5.0 meets "6.2.9" because 5 is above 2 and the loop stops there, while 6.1.9
    // fails "6.2" at the second number. Equal versions run through the loop and are accepted.
    const std::uint64_t need = i < minimum->size() ? (*minimum)[i] : 0;
    if (have[i] > need) break;
    if (have[i] < need) {
      return unexpected(UpdateError{UpdateErrorKind::System, fmt::format("{} {} needs Linux {} or later.", kProductName,
                                                                         r.version, r.minimum_system_version)});
    }
  }
  return Offer{true, std::move(*url)};
}

}  // namespace norvane
