// The small remembered values of the settings' `extra` map, read and written by key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/settings.h"

namespace norvane {

// The text under the key, or nothing when it is missing or not a JSON string.
std::optional<std::string> extra_text(const Prefs& prefs, const std::string& key);

// The whole number of 0 or more under the key, or nothing when it is missing or not one.
std::optional<std::uint64_t> extra_number(const Prefs& prefs, const std::string& key);

// Stores the value under the key, replacing any earlier value of any type.
void set_extra_text(Prefs& prefs, const std::string& key, std::string text);
void set_extra_number(Prefs& prefs, const std::string& key, std::uint64_t number);

}  // namespace norvane
