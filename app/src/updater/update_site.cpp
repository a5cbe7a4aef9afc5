/*
 * Builds the updater's addresses and its User-Agent from one site base. update_base_url picks the
 * environment's address or the built-in one, and feed_url takes either, since it trims trailing
 * slashes itself. Nothing is cached, so each update_base_url call reads the environment again.
 */
#include "updater/update_site.h"

#include <cstdlib>

#include <fmt/format.h>

namespace norvane {

std::string builtin_update_base() { return trim_trailing_slashes(NORVANE_UPDATE_BASE_URL); }

std::string builtin_update_host() { return url_host(NORVANE_UPDATE_BASE_URL); }

std::string update_base_url() {
  const char* value = std::getenv("NORVANE_BASE_URL");
  if (!value) return builtin_update_base();
  std::string_view text(value);
  const std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return builtin_update_base();
  // Both positions are inclusive, hence the + 1: " ab " gives first 1, last 2, length 2.
  text = text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
  std::string base = trim_trailing_slashes(text);
  if (base.starts_with("https://") || base.starts_with("http://")) return base;
  return builtin_update_base();
}

std::string trim_trailing_slashes(std::string_view address) {
  while (!address.empty() && address.back() == '/') address.remove_suffix(1);
  return std::string(address);
}

std::string url_host(std::string_view address) {
  if (const std::size_t scheme = address.find("://"); scheme != std::string_view::npos) {
    address.remove_prefix(scheme + 3);
  }
  return std::string(address.substr(0, address.find_first_of(":/")));
}

std::string feed_url(std::string_view site_base) {
  return fmt::format("{}/apps/{}/latest.json", trim_trailing_slashes(site_base), kProductSlug);
}

std::string update_user_agent(std::string_view version, const platform::SystemVersion& system) {
  return fmt::format("{}/{} (Linux {}.{}.{}; x64)", kUpdateAppId, version, system.major, system.minor, system.patch);
}

}  // namespace norvane
