// Fuzzes the page-by-page reading of a PDF: the input is taken as a PDF file, its
// cross-reference sections and page tree are followed to its first pages, and each page
// found is measured as the page-content guard measures it, alone and as a run of pages,
// and the page tree's nodes are walked for a loop. The reading must answer
// (a page, or none so that the whole file is read instead), never crash or run away.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "content_limit.h"
#include "page_local.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using norvane::core::PageLocalReader;
  const std::span<const std::uint8_t> bytes(data, size);
  const auto reader = PageLocalReader::open(bytes);
  if (!reader) return 0;
  try {
    // The walk of the tree's nodes that tells a tree looping back to a node above a kid.
    (void)reader->tree_loops();
  } catch (...) {}
  const std::uint64_t count = reader->page_count().value_or(0);
  // The first pages and the last one: the tree is walked down to each by its counts.
  for (std::uint64_t index : {std::uint64_t{0}, std::uint64_t{1}, count > 0 ? count - 1 : 0}) {
    if (index >= count) continue;
    try {
      if (std::optional<PageLocalReader::Page> page = reader->page(index))
        (void)norvane::core::measure_page_content(*page->pdf, page->page);
    } catch (...) {
      // The guard treats a page that throws as unreadable; that is an answer too.
    }
  }
  // The same pages read as a run, as a search reads them, each measured in the run's
  // document.
  try {
    const std::uint64_t run[] = {0, 1, count > 0 ? count - 1 : 0};
    for (const std::optional<PageLocalReader::Page>& page : reader->pages(run))
      if (page) (void)norvane::core::measure_page_content(*page->pdf, page->page);
  } catch (...) {}
  return 0;
}
