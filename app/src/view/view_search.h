// Text search of one document: the state, the search run on the PDF thread whose
// matches come in page by page (from the reader's page on, then from the start), and
// stepping through them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/search.h"
#include "pdf/text_match.h"

namespace norvane {

struct DocFile;
class PdfWorker;

// A search under way. Its matches arrive page by page from `first_page` to the end, then
// from page 0 up to `first_page`; the latter go in before the former, so `hits` stays
// in page order.
struct SearchJob {
  std::string job_query;
  std::uint64_t job_version = 0;
  SearchRun run;
  std::uint64_t first_page = 0;
  std::size_t before_first = 0;  // hits on pages before first_page, found after wrapping
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// How long the last search took, as the window took it in: to its first match and to
// its end, in milliseconds (benchmarks read them through automation).
struct SearchTimes {
  std::optional<double> first_match_ms;
  std::optional<double> all_ms;
};

struct SearchState {
  std::string query;            // as typed
  std::string searched_query;   // trimmed query of the last search started
  std::vector<SearchHit> hits;  // grows while the search runs
  std::optional<std::size_t> current;
  std::optional<SearchJob> job;
  bool scroll_to_current = false;
  bool focus_field = false;
  bool select_query = false;  // the field selects its whole text once it has the keys
  SearchTimes times;
};

// Starts a search for the trimmed query, reading from `from_page` (the page being read)
// on and wrapping; a blank query stops the running one and starts none.
void search_start(SearchState& state, DocFile& file, PdfWorker& worker, std::uint64_t from_page = 0);
// Takes in the matches that came; the first one found becomes current (the first at or
// after `current_page` among those found).
void search_poll(SearchState& state, DocFile& file, std::uint64_t current_page);
void search_clear(SearchState& state);
// Steps the current match forward (or back), wrapping; with no hits nothing changes.
void search_step(SearchState& state, bool forward);

}  // namespace norvane
