// Text matching for search: how characters fold (case, common Latin accents, typographic
// dashes and quotes) and where a query occurs in a page's characters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/doc.h"

namespace norvane {

// One match: characters [start, end) of the page's character list.
struct SearchHit {
  std::uint64_t page = 0;
  std::uint64_t start = 0;  // first matched character
  std::uint64_t end = 0;    // one past the last
  bool operator==(const SearchHit&) const = default;
};

std::uint32_t search_fold_char(std::uint32_t cp);

// The query without Unicode white space at either end.
std::string search_trim(std::string_view query);

// The trimmed query's characters, folded: what a page is matched against.
std::vector<std::uint32_t> search_needle(std::string_view query);

// The leftmost, non-overlapping matches of the needle in the page's code points (folded
// here), appended to `hits`.
void search_find_in_codes(std::span<const std::uint32_t> codes, std::uint64_t page,
                          std::span<const std::uint32_t> needle, std::vector<SearchHit>& hits);

std::vector<SearchHit> search_find_in_page(std::span<const PageChar> chars, std::uint64_t page, std::string_view query);

}  // namespace norvane
