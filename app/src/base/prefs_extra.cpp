/*
 * Reads and writes single typed values in the settings' extra map. A stored value of the wrong
 * kind reads as missing, so callers need only one fallback.
 */
#include "base/prefs_extra.h"

#include <cmath>

namespace norvane {

std::optional<std::string> extra_text(const Prefs& prefs, const std::string& key) {
  const auto it = prefs.extra.find(key);
  if (it == prefs.extra.end() || !it->second.is_string()) return std::nullopt;
  return it->second.get<std::string>();
}

std::optional<std::uint64_t> extra_number(const Prefs& prefs, const std::string& key) {
  const auto it = prefs.extra.find(key);
  if (it == prefs.extra.end()) return std::nullopt;
  const nlohmann::json& v = it->second;
  // Tested before the signed case: is_number_integer is true for unsigned values too, and reading
  // one above 2^63-1 as signed would turn it negative.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    const std::int64_t n = v.get<std::int64_t>();
    if (n < 0) return std::nullopt;
    return static_cast<std::uint64_t>(n);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // 3.0 gives 3 and 3.5 gives nothing; the upper bound is 2^64, past which the cast would be
    // undefined.
    if (d >= 0 && d == std::floor(d) && d < 18446744073709551616.0) return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

void set_extra_text(Prefs& prefs, const std::string& key, std::string text) { prefs.extra[key] = std::move(text); }

void set_extra_number(Prefs& prefs, const std::string& key, std::uint64_t number) { prefs.extra[key] = number; }

}  // namespace norvane
