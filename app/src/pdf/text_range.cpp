/*
 * Collects the characters of a range that may span pages. A walk over the page readings appends
 * each page's slice to one shared string, and its closing callback evens out the line ends and
 * hands the text on. Pages must be added in ascending order, because the text is only ever
 * appended to.
 */
#include "pdf/text_range.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/text.h"
#include "pdf/page_reading.h"

namespace norvane {

void text_range_add_page(std::string& text, const TextRange& range, std::uint64_t page,
                         std::span<const PageChar> chars) {
  if (page > range.first_page) text += '\n';
  const std::uint64_t n = chars.size();
  // last_index is inclusive: 9 on a page of 6 characters is cut to 6. A start beyond the end is
  // pulled back to it and adds nothing.
  const std::uint64_t end = page == range.last_page ? std::min(range.last_index + 1, n) : n;
  const std::uint64_t begin = page == range.first_page ? std::min(range.first_index, end) : 0;
  for (std::uint64_t i = begin; i < end; ++i) append_utf8(text, chars[i].ch);
}

// Drops a carriage return before a newline and keeps a lone one. Working on the joined text also
// catches a return that ends a page, just before the newline added between pages.
std::string text_range_finish(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

void text_range_read(Engine& engine, std::uint64_t doc_id, TextRange range, TextRangeDone done) {
  // Shared, so that it lives as long as the callbacks that hold it.
  auto text = std::make_shared<std::string>();
  std::vector<std::uint64_t> pages;
  for (std::uint64_t page = range.first_page; page <= range.last_page; ++page) pages.push_back(page);
  engine_walk_readings(
      engine, doc_id, std::move(pages),
      [doc_id, range, text](Engine& e, std::size_t at, const PageReading* reading) {
        // `at` counts within the list built above, whose pages are consecutive: position 2 of a
        // range from page 4 is page 6.
        const std::uint64_t page = range.first_page + at;
        if (reading) {
          text_range_add_page(*text, range, page, reading->chars);
        } else {
          text_range_add_page(*text, range, page, page_chars_job(e, doc_id, page));
        }
      },
      [text, done = std::move(done)](Engine&) mutable {
        if (done) done(text_range_finish(*text));
      });
}

}  // namespace norvane
