/*
 * Checks the text search run on the PDF thread: which matches come and in what order, and how a
 * finished, closed or stopped search ends. The search tests open a small document in a spawned
 * worker, start a run with worker_search and read its batch channel. The last test compares the
 * page's characters with its character codes, index by index.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/doc.h"
#include "pdf/search.h"
#include "test_support.h"
#include "tiny_pdf.h"

namespace norvane {
namespace {

// Ten pages; page i says "Page i", except page 7, which has no text.
std::vector<std::uint8_t> ten_pages() {
  std::vector<test::TinyPage> pages;
  for (int i = 0; i < 10; ++i)
    pages.emplace_back(300, 200,
                       i == 7 ? std::string("0 0 1 rg 10 10 50 50 re f")
                              : "BT /F1 12 Tf 20 100 Td (Page " + std::to_string(i) + ") Tj ET");
  return test::tiny_doc(pages);
}

struct Collected {
  std::vector<SearchHit> hits;  // in the order they came
  std::size_t batches = 0;
  bool done = false;
  bool versions_kept = true;
};

// Reads until the channel closes. done is overwritten by each batch, so it ends as the last
// batch's value; versions_kept starts true and stays so if no batch comes, so it tells something
// only together with done or batches.
Collected collect(SearchRun& run, std::uint64_t version) {
  Collected c;
  while (std::optional<SearchBatch> b = run.batches.recv()) {
    ++c.batches;
    c.versions_kept = c.versions_kept && b->version == version;
    c.hits.insert(c.hits.end(), b->hits.begin(), b->hits.end());
    c.done = b->done;
  }
  return c;
}

std::vector<std::uint64_t> pages_of(const std::vector<SearchHit>& hits) {
  std::vector<std::uint64_t> out;
  for (const SearchHit& h : hits) out.push_back(h.page);
  return out;
}

TEST(SearchRun, MatchesComeFromTheFirstPageOnAndWrap) {
  auto w = test::spawn_worker();
  const std::uint64_t id = test::open_bytes(*w, ten_pages());
  struct Case {
    const char* what;
    std::string query;
    std::uint64_t first_page;
    std::vector<std::uint64_t> pages;
  };
  // A first page past the end wraps by the page count: 13 becomes 3 of ten pages, so the order
  // runs from 3 to 9, then 0 to 2. Page 7 has no text and is in no list.
  const std::vector<Case> cases = {
      {"from the start", "page", 0, {0, 1, 2, 3, 4, 5, 6, 8, 9}},
      {"from page 4, then from the start", "  PAGE ", 4, {4, 5, 6, 8, 9, 0, 1, 2, 3}},
      {"from a page past the end: counted round", "page", 13, {3, 4, 5, 6, 8, 9, 0, 1, 2}},
      {"one page", "page 9", 5, {9}},
      {"nowhere", "chapter", 2, {}},
  };
  std::uint64_t version = 40;
  for (const Case& c : cases) {
    SearchRun run = worker_search(*w, id, ++version, c.query, 10, c.first_page);
    Collected got = collect(run, version);
    EXPECT_TRUE(got.done) << c.what;
    EXPECT_TRUE(got.versions_kept) << c.what;
    EXPECT_EQ(pages_of(got.hits), c.pages) << c.what;
    // Compared with the needle, not the typed query: "  PAGE " is seven characters with its
    // spaces.
    for (const SearchHit& h : got.hits) EXPECT_EQ(h.end - h.start, search_needle(c.query).size()) << c.what;
  }
}

TEST(SearchRun, ClosedDocumentEndsWithNoMatchesAndTheVersion) {
  auto w = test::spawn_worker();
  const std::uint64_t id = test::open_bytes(*w, ten_pages());
  test::close_doc(*w, id);
  SearchRun run = worker_search(*w, id, 12, "page", 10, 0);
  Collected got = collect(run, 12);
  EXPECT_TRUE(got.done);
  EXPECT_TRUE(got.versions_kept);
  EXPECT_EQ(got.batches, 1u);
  EXPECT_TRUE(got.hits.empty());
}

TEST(SearchRun, AStoppedSearchReadsNoFurtherPage) {
  auto w = test::spawn_worker();
  const std::uint64_t id = test::open_bytes(*w, ten_pages());
  // Stopped while it waits behind another job, and dropped (as a new search or a
  // closed tab does): it ends without a batch.
  for (bool drop : {false, true}) {
    test::Gate gate;
    gate.hold(*w->shared);
    SearchRun run = worker_search(*w, id, 3, "page", 10, 0);
    // Moved out first, so the reading end outlives the dropped run and can still show how the
    // channel ends.
    Receiver<SearchBatch> batches = std::move(run.batches);
    if (drop)
      run = SearchRun{};
    else
      run.stop.stop();
    gate.open();
    EXPECT_FALSE(batches.recv().has_value()) << drop;
  }
  // Returns only once the thread has run it, so the thread still takes jobs after both ended
  // searches.
  worker_call_sync(*w, [](Engine&) {});
  EXPECT_EQ(test::open_documents(*w), 1u);
}

TEST(SearchRun, CodesAreNumberedAsThePageCharacters) {
  auto w = test::spawn_worker();
  std::vector<test::TinyPage> pages;
  pages.emplace_back(300, 200, "BT /F1 12 Tf 20 150 Td (First line) Tj 0 -20 Td (second line) Tj ET");
  const std::uint64_t id = test::open_bytes(*w, test::tiny_doc(pages));
  auto [chars, codes] = worker_call_sync(*w, [id](Engine& e) {
    OpenDoc& d = *engine_doc(e, id).value();
    return std::make_pair(page_chars(d, 0), page_char_codes(d, 0));
  });
  // The loop below uses one index for both lists, so their lengths must agree first.
  ASSERT_EQ(chars.size(), codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(chars[i].ch, codes[i]) << i;
}

}  // namespace
}  // namespace norvane
