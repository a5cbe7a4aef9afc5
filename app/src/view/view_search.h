// Text search of one document: folding, matching on the UI thread, and the one
// background job that fetches the text of pages not read yet.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.h"
#include "pdf/doc.h"
#include "pdf/search.h"

namespace norvane {

struct DocFile;
class PdfWorker;

struct SearchHit {
  std::uint64_t page = 0;
  std::uint64_t start = 0;  // first matched character
  std::uint64_t end = 0;    // one past the last
  bool operator==(const SearchHit&) const = default;
};

struct SearchJob {
  std::string job_query;
  std::uint64_t job_version = 0;
  Receiver<SearchReply> reply;
};

struct SearchState {
  std::string query;           // as typed
  std::string searched_query;  // trimmed query of the last search started
  std::vector<SearchHit> hits;
  std::optional<std::size_t> current;
  std::optional<SearchJob> job;
  bool scroll_to_current = false;
  bool focus_field = false;
};

std::uint32_t search_fold_char(std::uint32_t cp);
std::vector<SearchHit> search_find_in_page(std::span<const PageChar> chars, std::uint64_t page, std::string_view query);

// The query without Unicode white space at either end.
std::string search_trim(std::string_view query);

void search_start(SearchState& state, DocFile& file, PdfWorker& worker);
void search_poll(SearchState& state, DocFile& file, std::uint64_t current_page);
void search_clear(SearchState& state);
// Steps the current match forward (or back), wrapping; with no hits nothing changes.
void search_step(SearchState& state, bool forward);

}  // namespace norvane
