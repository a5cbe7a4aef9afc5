// The text of a run of characters over pages, as a copy of a selection gives it. A run
// over many pages is read on the PDF thread as one piece of work: each page read where
// it is drawn (a heavy page by its drawing process, the thread going on meanwhile), and
// the text handed over once every page is in.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pdf/doc.h"
#include "pdf/engine.h"
#include "pdf/unique_task.h"

namespace norvane {

// From character `first_index` of page `first_page` to character `last_index` of page
// `last_page`, both included; the first end comes first.
struct TextRange {
  std::uint64_t first_page = 0, first_index = 0;
  std::uint64_t last_page = 0, last_index = 0;
};

// Adds page `page`'s part of the range to `text` from the page's characters: a page
// after the first starts on a new line.
void text_range_add_page(std::string& text, const TextRange& range, std::uint64_t page,
                         std::span<const PageChar> chars);
// The text made by text_range_add_page as it is given out: a line end written as "\r\n"
// is one "\n".
std::string text_range_finish(const std::string& text);

// On the PDF thread: reads the range of the open document `doc_id` page by page, never
// waiting for a page read elsewhere, and calls `done` with its text (a page that can't
// be read, or a document no longer open, gives no characters).
using TextRangeDone = UniqueTask<void(std::string)>;
void text_range_read(Engine& engine, std::uint64_t doc_id, TextRange range, TextRangeDone done);

}  // namespace norvane
