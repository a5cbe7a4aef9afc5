// The update site: the built-in address, the names the program is published under,
// the feed address and the User-Agent of a check.
#pragma once

#include <string>
#include <string_view>

#include "platform/system_version.h"

namespace norvane {

inline constexpr std::string_view kUpdateAppId = "NorvaneApp";     // the manifest's "app"
inline constexpr std::string_view kProductName = "Norvane";        // the name in messages
inline constexpr std::string_view kProductSlug = "norvane-linux";  // in addresses and file names
inline constexpr std::string_view kProgramFileName = "norvane";    // the archive's entry, the staged file

// The built-in update site (a build setting), without trailing "/".
std::string builtin_update_base();

// The host name of the built-in update site, for messages.
std::string builtin_update_host();

// The site base: NORVANE_BASE_URL trimmed of white space and trailing "/" when it then
// begins with "https://" or "http://", else the built-in update site.
std::string update_base_url();

// The address without its trailing "/" characters.
std::string trim_trailing_slashes(std::string_view address);

// The host of an address: after the first "://" (all of it without one), up to the
// first ":" or "/".
std::string url_host(std::string_view address);

// "{base}/apps/norvane-linux/latest.json", the base's trailing "/" removed.
std::string feed_url(std::string_view site_base);

// "NorvaneApp/{version} (Linux {major}.{minor}.{patch}; x64)".
std::string update_user_agent(std::string_view version, const platform::SystemVersion& system);

}  // namespace norvane
