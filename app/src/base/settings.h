// The settings record and its file, settings.json in the data folder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace norvane {

enum class PageLayout { Continuous, Single, TwoPages, TwoPagesContinuous };

// The layout's name, as it is written in the settings file.
constexpr std::string_view page_layout_debug(PageLayout layout) {
  switch (layout) {
    case PageLayout::Continuous: return "Continuous";
    case PageLayout::Single: return "Single";
    case PageLayout::TwoPages: return "TwoPages";
    case PageLayout::TwoPagesContinuous: return "TwoPagesContinuous";
  }
  return "Continuous";
}

// Fit the page's width, fit the whole page, or a fixed scale factor.
struct ZoomMode {
  enum class Kind { FitWidth, FitPage, Scale };

  Kind kind = Kind::FitWidth;
  float factor = 1.0f;  // meaningful only for Scale

  static constexpr ZoomMode fit_width() { return {Kind::FitWidth, 1.0f}; }
  static constexpr ZoomMode fit_page() { return {Kind::FitPage, 1.0f}; }
  static constexpr ZoomMode scale(float f) { return {Kind::Scale, f}; }

  friend constexpr bool operator==(const ZoomMode& a, const ZoomMode& b) {
    return a.kind == b.kind && (a.kind != Kind::Scale || a.factor == b.factor);
  }
};

// One remembered place in a file.
struct ReadingSpot {
  std::string path;        // the file's path_key
  std::uint64_t page = 0;  // page at the top of the view, from 0
  float within = 0.0f;     // how far down that page, 0 to 1 of its height
  ZoomMode zoom;
  PageLayout layout = PageLayout::Continuous;

  friend bool operator==(const ReadingSpot&, const ReadingSpot&) = default;
};

struct Prefs {
  std::vector<std::string> recent;   // newest first
  std::vector<ReadingSpot> reading;  // newest first
  PageLayout last_layout = PageLayout::Continuous;
  bool dark_pages = false;
  bool sidebar_visible = true;
  float sidebar_width = 220.0f;
  bool check_updates = true;
  double last_update_check = 0.0;               // seconds since 1970-01-01 UTC; 0 before the first check
  std::string skipped_version;                  // empty: none
  std::map<std::string, nlohmann::json> extra;  // small remembered values, under dotted keys

  friend bool operator==(const Prefs& a, const Prefs& b) {
    return a.recent == b.recent && a.reading == b.reading && a.last_layout == b.last_layout &&
           a.dark_pages == b.dark_pages && a.sidebar_visible == b.sidebar_visible &&
           a.sidebar_width == b.sidebar_width && a.check_updates == b.check_updates &&
           a.last_update_check == b.last_update_check && a.skipped_version == b.skipped_version && a.extra == b.extra;
  }
};

// The JSON form of the record: pretty (as the file holds it) or without any whitespace.
std::string prefs_to_json(const Prefs& prefs, bool pretty);

// The record read from JSON text, or the reader's error text.
std::variant<Prefs, std::string> prefs_from_json(std::string_view text);

}  // namespace norvane
