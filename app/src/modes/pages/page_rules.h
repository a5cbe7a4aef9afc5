// The pure rules of Pages mode: the page order after a move, the texts that name
// page lists, a typed page list, the plan of a split and the names of new files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"

namespace norvane {

// The new order after moving the pages to the gap: the old index of the page at each
// new position. Indices at or past the count are dropped; the moved pages keep their
// ascending order.
std::vector<std::uint64_t> reorder_pages(std::vector<std::uint64_t> moved, std::uint64_t gap, std::uint64_t count);

// The indices below the count, ascending, without repeats.
std::vector<std::uint64_t> pages_normalized(std::vector<std::uint64_t> pages, std::uint64_t count);

// "page 3", "pages 2–4", "pages 1, 3, 5" (numbers from 1); empty for no page.
std::string format_page_ranges(std::vector<std::uint64_t> pages);

// A typed page list such as "1,3-4" (numbers from 1, ranges with "-" or "–") as
// ascending 0-based pages, or the sentence naming the first piece refused.
Expected<std::vector<std::uint64_t>> parse_page_list(std::string_view text, std::uint64_t count);

// The text without ASCII white space at its ends.
std::string_view trim_space(std::string_view text);

// An unsigned decimal number with an optional leading "+", nothing else.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

// A part of a split: pages first up to, not including, end.
using PageRange = std::pair<std::uint64_t, std::uint64_t>;

// Parts every n pages (n ≥ 1), or parts starting at each selected page (also for
// n = 0); parts without pages are left out.
std::vector<PageRange> plan_split(std::uint64_t count, bool at_selected, std::uint64_t n,
                                  const std::vector<std::uint64_t>& selected);

// The base of new file names: the path's stem, else the name's, else "Document".
std::string doc_file_stem(const std::optional<std::filesystem::path>& path, const std::string& name);

// "{stem} – {ranges}.pdf" and "{stem} – part {k} ({ranges}).pdf".
std::string extract_file_name(const std::string& stem, const std::vector<std::uint64_t>& pages);
std::string split_file_name(const std::string& stem, std::uint64_t part, const std::vector<std::uint64_t>& pages);

}  // namespace norvane
