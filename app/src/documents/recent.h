// The settings' lists of recent files and reading spots, kept newest first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/settings.h"

namespace norvane {

inline constexpr std::size_t kRecentLimit = 20;
inline constexpr std::size_t kReadingLimit = 400;

// Puts the path at the front of `recent` (as text, invalid characters replaced),
// removing every entry that names the same file (equal path_key), and keeps the
// newest 20. Does not write the settings file.
void add_recent_file(Prefs& prefs, const std::filesystem::path& path);

// Puts a spot for the file, stored under its path_key, at the front of `reading`,
// removing every older spot of the same key, and keeps the newest 400. Does not
// write the settings file.
void record_reading_spot(Prefs& prefs, const std::filesystem::path& path, std::uint64_t page, float within,
                         ZoomMode zoom, PageLayout layout);

// The spot remembered for the file (the one stored under its path_key), if any.
std::optional<ReadingSpot> find_reading_spot(const Prefs& prefs, const std::filesystem::path& path);

}  // namespace norvane
