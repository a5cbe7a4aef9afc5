/*
 * Works out page orders, page lists, split plans and file names from plain values, without
 * touching a document. Pages are 0-based inside and numbered from 1 in text: parse_page_list
 * subtracts one on the way in and format_page_ranges adds one on the way out. pages_normalized
 * gives the sorted list without repeats that reordering, parsing and splitting build on. The two
 * file name functions put a stem, usually from doc_file_stem, in front of the text of
 * format_page_ranges.
 */
#include "modes/pages/page_rules.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "base/text.h"

namespace norvane {

namespace {

// Unicode white space at both ends, for names.
bool blank(std::string_view s) {
  for (char32_t c : to_utf16(s))
    if (!is_white_space(c)) return false;
  // An empty string counts as blank too, since the loop finds nothing to object to.
  return true;
}

// Three bytes in UTF-8, so code that steps over it must use its size and not 1.
constexpr std::string_view kEnDash = "\xE2\x80\x93";

}  // namespace

std::string_view trim_space(std::string_view s) {
  // Comparing single bytes is enough in UTF-8, because the bytes of a multi-byte character are
  // never ASCII values. The result is a view into the caller's text and lives no longer than that
  // text.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::uint64_t> pages_normalized(std::vector<std::uint64_t> pages, std::uint64_t count) {
  std::erase_if(pages, [&](std::uint64_t p) { return p >= count; });
  // Sorting has to come before std::unique, which removes only neighbouring repeats. With a count
  // of 5, {4, 1, 9, 4} becomes {1, 4}.
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

std::vector<std::uint64_t> reorder_pages(std::vector<std::uint64_t> moved, std::uint64_t gap, std::uint64_t count) {
  moved = pages_normalized(std::move(moved), count);
  std::vector<std::uint64_t> rest;
  // The subtraction can't wrap: after normalizing, `moved` holds at most `count` different
  // indices.
  rest.reserve(count - moved.size());
  for (std::uint64_t i = 0, m = 0; i < count; ++i) {
    if (m < moved.size() && moved[m] == i)
      ++m;
    else
      rest.push_back(i);
  }
  // The gap is counted in the old order, so it must be turned into a position among the pages that
  // stay. With 5 pages, moving {1, 3} to gap 4 leaves {0, 2, 4}; two of these lie below 4, so k is
  // 2 and the result is {0, 2, 1, 3, 4}. A gap past the end puts the moved pages last.
  const auto k = static_cast<std::size_t>(std::lower_bound(rest.begin(), rest.end(), gap) - rest.begin());
  std::vector<std::uint64_t> out;
  out.reserve(count);
  out.insert(out.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(k));
  out.insert(out.end(), moved.begin(), moved.end());
  out.insert(out.end(), rest.begin() + static_cast<std::ptrdiff_t>(k), rest.end());
  return out;
}

std::string format_page_ranges(std::vector<std::uint64_t> pages) {
  for (auto& p : pages) ++p;
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  if (pages.empty()) return {};
  if (pages.size() == 1) return fmt::format("page {}", pages[0]);
  // In a sorted list without repeats, the span equals the size only when no page is missing
  // between the ends: 2, 3, 4 gives 4 - 2 + 1 = 3 and prints as a range, while 1, 3, 5 gives 5 and
  // is listed.
  if (pages.back() - pages.front() + 1 == pages.size())
    return fmt::format("pages {}{}{}", pages.front(), kEnDash, pages.back());
  return fmt::format("pages {}", fmt::join(pages, ", "));
}

std::optional<std::uint64_t> parse_unsigned(std::string_view s) {
  // std::from_chars refuses a leading plus, so one is taken off here; a second one still fails.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end check refuses trailing characters, as in "12a", and the error code catches a number
  // too large for 64 bits.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

Expected<std::vector<std::uint64_t>> parse_page_list(std::string_view text, std::uint64_t count) {
  std::vector<std::uint64_t> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    std::string_view piece = trim_space(text.substr(start, end - start));
    start = end + 1;
    if (!piece.empty()) {
      std::string_view from = piece, to = piece;
      std::size_t hyphen = piece.find('-');
      std::size_t dash = piece.find(kEnDash);
      // npos is the largest value, so the minimum is the first separator present, or npos when the
      // piece is a single number.
      std::size_t cut = std::min(hyphen, dash);
      if (cut != std::string_view::npos) {
        std::size_t width = cut == hyphen ? 1 : kEnDash.size();
        from = trim_space(piece.substr(0, cut));
        to = trim_space(piece.substr(cut + width));
      }
      auto a = parse_unsigned(from), b = parse_unsigned(to);
      // An open range such as "3-" fails here because its second half is empty, and "1-2-3" fails
      // because "2-3" is no number.
      if (!a || !b) return unexpected(fmt::format("“{}” isn’t a page number.", piece));
      // This has to come before the loop below, which would otherwise add an entry for each page
      // of a huge typed range.
      if (*a < 1 || *b < *a || *a > count || *b > count)
        return unexpected(fmt::format("“{}” isn’t in 1{}{}.", piece, kEnDash, count));
      for (std::uint64_t p = *a; p <= *b; ++p) out.push_back(p - 1);
    }
    if (comma == std::string_view::npos) break;
  }
  // Pieces may overlap or come in any order: "2,1-3" collects {1, 0, 1, 2} and returns {0, 1, 2}.
  // Empty pieces were skipped, so empty text gives an empty list and not an error.
  return pages_normalized(std::move(out), count);
}

std::vector<PageRange> plan_split(std::uint64_t count, bool at_selected, std::uint64_t n,
                                  const std::vector<std::uint64_t>& selected) {
  std::vector<PageRange> parts;
  if (!at_selected && n >= 1) {
    // Ten pages with n = 4 give {0, 4}, {4, 8} and {8, 10}; the last part is cut at the count.
    for (std::uint64_t first = 0; first < count; first += n) {
      parts.emplace_back(first, std::min(first + n, count));
      if (first > count - n) break;  // the next start would overflow or pass the end
    }
    return parts;
  }
  // Page 0 always starts a part, so pages before the first selected one aren't lost, and a
  // selected page 0 isn't added twice. Ten pages with {3, 7} selected give {0, 3}, {3, 7} and {7,
  // 10}.
  std::vector<std::uint64_t> starts{0};
  for (std::uint64_t p : pages_normalized(selected, count))
    if (p > 0) starts.push_back(p);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::uint64_t end = i + 1 < starts.size() ? starts[i + 1] : count;
    // The starts rise strictly and stay below the count, so this drops a part only for a document
    // without pages.
    if (end > starts[i]) parts.emplace_back(starts[i], end);
  }
  return parts;
}

std::string doc_file_stem(const std::optional<std::filesystem::path>& path, const std::string& name) {
  std::string stem = path ? path->filename().stem().string() : std::filesystem::path(name).filename().stem().string();
  stem = valid_utf8(stem);
  if (blank(stem)) return "Document";
  return stem;
}

std::string extract_file_name(const std::string& stem, const std::vector<std::uint64_t>& pages) {
  return fmt::format("{} {} {}.pdf", stem, kEnDash, format_page_ranges(pages));
}

// `part` is printed as given, while the pages are 0-based: part 2 with pages {3, 4, 5} of "Report"
// gives "Report – part 2 (pages 4–6).pdf".
std::string split_file_name(const std::string& stem, std::uint64_t part, const std::vector<std::uint64_t>& pages) {
  return fmt::format("{} {} part {} ({}).pdf", stem, kEnDash, part, format_page_ranges(pages));
}

}  // namespace norvane
