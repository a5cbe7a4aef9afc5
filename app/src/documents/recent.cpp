/*
 * Keeps the recent files and the reading spots in the preferences, newest first, with one entry
 * per path_key. The lists change in memory only, so the caller has to save them.
 */
#include "documents/recent.h"

#include <algorithm>

#include "base/folders.h"
#include "base/text.h"

namespace norvane {

void add_recent_file(Prefs& prefs, const std::filesystem::path& path) {
  const std::string key = path_key(path);
  // Removing the old entry first turns a repeat into a move: adding c to a, b, c gives c, a, b.
  std::erase_if(prefs.recent, [&](const std::string& p) { return path_key(p) == key; });
  prefs.recent.insert(prefs.recent.begin(), valid_utf8(path.string()));
  if (prefs.recent.size() > kRecentLimit) prefs.recent.resize(kRecentLimit);
}

void record_reading_spot(Prefs& prefs, const std::filesystem::path& path, std::uint64_t page, float within,
                         ZoomMode zoom, PageLayout layout) {
  std::string key = path_key(path);
  std::erase_if(prefs.reading, [&](const ReadingSpot& s) { return s.path == key; });
  // The key is moved only now, since the erase above compares with it.
  prefs.reading.insert(prefs.reading.begin(), ReadingSpot{std::move(key), page, within, zoom, layout});
  if (prefs.reading.size() > kReadingLimit) prefs.reading.resize(kReadingLimit);
}

std::optional<ReadingSpot> find_reading_spot(const Prefs& prefs, const std::filesystem::path& path) {
  const std::string key = path_key(path);
  for (const ReadingSpot& spot : prefs.reading) {
    if (spot.path == key) return spot;
  }
  return std::nullopt;
}

}  // namespace norvane
