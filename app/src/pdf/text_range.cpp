#include "pdf/text_range.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/text.h"
#include "pdf/page_reading.h"

namespace norvane {

void text_range_add_page(std::string& text, const TextRange& range, std::uint64_t page,
                         std::span<const PageChar> chars) {
  if (page > range.first_page) text += '\n';
  const std::uint64_t n = chars.size();
  const std::uint64_t end = page == range.last_page ? std::min(range.last_index + 1, n) : n;
  const std::uint64_t begin = page == range.first_page ? std::min(range.first_index, end) : 0;
  for (std::uint64_t i = begin; i < end; ++i) append_utf8(text, chars[i].ch);
}

std::string text_range_finish(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

namespace {

// A range being read: the text so far and the next page.
struct RangeRead {
  std::uint64_t doc_id = 0;
  TextRange range;
  std::uint64_t next = 0;
  std::string text;
  TextRangeDone done;
};

// Reads on from the next page. A page read on the thread answers at once and the loop
// goes on; a page read by its drawing process answers later, and its answer goes on from
// there, on a stack of its own: the walk never nests one call a page.
void read_on(Engine& engine, const std::shared_ptr<RangeRead>& read) {
  while (read->next <= read->range.last_page) {
    const std::uint64_t page = read->next;
    auto looping = std::make_shared<bool>(true);
    auto answered = std::make_shared<bool>(false);
    engine_when_read(engine, read->doc_id, page,
                     [read, page, looping, answered](Engine& e, std::shared_ptr<const PageReading> reading) {
                       if (reading) {
                         text_range_add_page(read->text, read->range, page, reading->chars);
                       } else {
                         text_range_add_page(read->text, read->range, page, page_chars_job(e, read->doc_id, page));
                       }
                       read->next = page + 1;
                       *answered = true;
                       if (!*looping) read_on(e, read);
                     });
    *looping = false;
    if (!*answered) return;
  }
  TextRangeDone done = std::move(read->done);
  if (done) done(text_range_finish(read->text));
}

}  // namespace

void text_range_read(Engine& engine, std::uint64_t doc_id, TextRange range, TextRangeDone done) {
  auto read = std::make_shared<RangeRead>();
  read->doc_id = doc_id;
  read->range = range;
  read->next = range.first_page;
  read->done = std::move(done);
  read_on(engine, read);
}

}  // namespace norvane
