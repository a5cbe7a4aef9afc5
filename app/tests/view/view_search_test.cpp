/*
 * Checks text search at three levels. The first tests call the folding, matching and stepping
 * functions directly on hand-built characters. The fixture tests run a real PDF worker:
 * search_start launches a job, and search_poll is called until the job is gone. ViewSearchPoll
 * replaces the worker with a channel, so the batches arrive in a known order. SearchState carries
 * the query, the job, the hits and the current match from call to call, and file.version ties a
 * reply to the document it was read from.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pdf/doc_file.h"
#include "test_support.h"
#include "tiny_pdf.h"
#include "view/view_search.h"

namespace norvane {
namespace {

// The boxes are all the same unit square: these tests compare character indices, not positions.
std::vector<PageChar> chars_of(std::u32string_view text) {
  std::vector<PageChar> out;
  for (char32_t c : text) out.push_back({static_cast<std::uint32_t>(c), 0, 0, 1, 1});
  return out;
}

std::size_t hits(std::u32string_view text, std::string_view query) {
  return search_find_in_page(chars_of(text), 0, query).size();
}

TEST(ViewSearch, Folding) {
  struct Case {
    std::uint32_t in, out;
  };
  // Folding is not one uniform rule. 0x0160 loses its accent and becomes 's', while 0x0158 only
  // goes to lower case. 0xD7, the multiplication sign, sits among the Latin-1 capitals, so a plain
  // shift by 0x20 would wrongly turn it into the division sign.
  for (Case c :
       {Case{'A', 'a'},       Case{0xC9, 'e'},      Case{0xE9, 'e'},      Case{0xD7, 0xD7},     Case{0xDF, 0xDF},
        Case{0xC6, 0xE6},     Case{0x0130, 'i'},    Case{0x0160, 's'},    Case{0x017D, 'z'},    Case{0x0141, 0x0142},
        Case{0x0158, 0x0159}, Case{0x2013, '-'},    Case{0x2014, '-'},    Case{0x2018, '\''},   Case{0x2019, '\''},
        Case{0x201C, '"'},    Case{0x201D, '"'},    Case{0x0A, ' '},      Case{0x0D, ' '},      Case{0x09, ' '},
        Case{0xA0, ' '},      Case{0x0394, 0x03B4}, Case{0x0416, 0x0436}, Case{0x0401, 0x0451}, Case{0xFF21, 0xFF41},
        Case{0x0178, 'y'},    Case{0x00FF, 'y'},    Case{0x00F8, 'o'},    Case{0x0148, 'n'}}) {
    EXPECT_EQ(search_fold_char(c.in), c.out) << std::hex << c.in;
  }
}

TEST(ViewSearch, Matching) {
  struct Case {
    std::u32string_view text;
    std::string_view query;
    std::size_t count;
  };
  // Folding maps one character to one character, so "straße" does not find "strasse". Matches do
  // not overlap: "aaaa" holds "aa" at 0 and 2, not at 1. Blanks around the query are dropped, and
  // a query of blanks alone finds nothing.
  for (Case c : {Case{U"Café", "CAFE", 1}, Case{U"CAFÉ and café", "cafe", 2}, Case{U"CAFE", "café", 1},
                 Case{U"don't", "don\u2019t", 1}, Case{U"don\u2019t", "don't", 1}, Case{U"a\u2013b", "a-b", 1},
                 Case{U"strasse", "straße", 0}, Case{U"aether", "æther", 0}, Case{U"aaaa", "aa", 2},
                 Case{U"end of\nline", "of line", 1}, Case{U"word", "  word  ", 1}, Case{U"wo rd", "word", 0},
                 Case{U"anything", "   ", 0}, Case{U"", "a", 0}}) {
    EXPECT_EQ(hits(c.text, c.query), c.count) << std::string(c.query);
  }
  auto found = search_find_in_page(chars_of(U"aaaa"), 3, "aa");
  // A hit is page, start and end, with the end one past the last matched character.
  EXPECT_EQ(found, (std::vector<SearchHit>{{3, 0, 2}, {3, 2, 4}}));
  // The no-break space and the ideographic space are trimmed too; the blank between the letters
  // stays.
  EXPECT_EQ(search_trim("\u00A0 x y\u3000"), "x y");
}

TEST(ViewSearch, Stepping) {
  SearchState s;
  // With no hits a step must neither choose a match nor ask for a scroll.
  search_step(s, true);
  EXPECT_FALSE(s.current);
  EXPECT_FALSE(s.scroll_to_current);
  s.hits = {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}};
  struct Case {
    std::optional<std::size_t> from;
    bool forward;
    std::size_t to;
  };
  // With no current match both directions land on the first hit. Otherwise stepping wraps: forward
  // from 2 goes to 0, back from 0 goes to 2.
  for (Case c : {Case{{}, true, 0}, Case{{}, false, 0}, Case{2, true, 0}, Case{0, false, 2}, Case{1, true, 2}}) {
    s.current = c.from;
    // Cleared for each case, or the flag left by the case before would satisfy the check below.
    s.scroll_to_current = false;
    search_step(s, c.forward);
    EXPECT_EQ(s.current, c.to);
    EXPECT_TRUE(s.scroll_to_current);
  }
}

// Twelve pages; pages 2 and 7 say "apple pie", the others "nothing".
class ViewSearchDoc : public ::testing::Test {
 protected:
  void SetUp() override {
    worker = test::spawn_worker();
    std::vector<test::TinyPage> pages;
    for (int i = 0; i < 12; ++i) {
      std::string word = i == 2 || i == 7 ? "apple pie" : "nothing";
      pages.emplace_back(300, 200, "BT /F1 12 Tf 20 100 Td (" + word + ") Tj ET");
    }
    file.id = test::open_bytes(*worker, test::tiny_doc(pages));
    // The page count and version are set by hand to go with the opened bytes; the tests below
    // change them to imitate edits.
    file.info.pages.resize(12);
    file.version = 3;
  }

  // Gives up after 2000 polls with 5 ms sleeps, at least ten seconds, so a lost reply fails
  // instead of hanging. The ASSERT returns from this helper alone; the calling test carries on.
  void wait_for_reply(SearchState& s, std::uint64_t current_page) {
    for (int i = 0; i < 2000 && s.job; ++i) {
      search_poll(s, file, current_page);
      if (s.job) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(s.job);
  }

  std::unique_ptr<PdfWorker> worker;
  DocFile file;
};

TEST_F(ViewSearchDoc, HitsAfterTheReplyAndTheCurrentMatchFollowsTheReader) {
  SearchState s;
  s.query = "  APPLE ";
  // Read from the reader's page on: the match on page 8 comes first, the one on page 3
  // after the wrap, and the current match stays the one at or after the reader.
  search_start(s, file, *worker, 5);
  // The stored query is trimmed but keeps its capitals, since case is folded during matching.
  EXPECT_EQ(s.searched_query, "APPLE");
  ASSERT_TRUE(s.job);
  EXPECT_TRUE(s.hits.empty());
  wait_for_reply(s, 5);
  ASSERT_EQ(s.hits.size(), 2u);
  EXPECT_EQ(s.hits[0], (SearchHit{2, 0, 5}));
  // Page indices count from 0. The hits are on 2 and 7, and 7 is the first not below 5, so the
  // current index is 1.
  EXPECT_EQ(s.current, 1u);  // the first match at or after page 5
  EXPECT_TRUE(s.scroll_to_current);
  EXPECT_TRUE(file.char_cache.empty());  // the search keeps no page's characters

  // Read from page 9 on and then from the start: the matches still in page order.
  s.query = "pie";
  search_start(s, file, *worker, 9);
  // A new start drops the old hits at once, before any reply.
  EXPECT_TRUE(s.hits.empty());
  wait_for_reply(s, 9);
  ASSERT_EQ(s.hits.size(), 2u);
  EXPECT_EQ(s.current, 0u);  // none at or after page 9: the first

  // Removing pages empties hits that name pages no longer there.
  file.info.pages.resize(5);
  // No job is running now, so the poll itself must notice that page 7 is gone. The whole list is
  // emptied, although page 2 still exists.
  search_poll(s, file, 0);
  EXPECT_TRUE(s.hits.empty());
}

// Batches as a search run sends them, for a search that started reading at page 5 of
// ten with the reader on page 5.
TEST(ViewSearchPoll, MatchesGoInPageOrderAndTheCurrentOneStays) {
  DocFile file;
  file.info.pages.resize(10);
  file.version = 2;
  auto hit = [](std::uint64_t page, std::uint64_t start) { return SearchHit{page, start, start + 3}; };
  struct Case {
    const char* what;
    std::vector<std::vector<SearchHit>> batches;  // the last one ends the search
    std::vector<SearchHit> hits_after_first;
    std::optional<std::size_t> current_after_first;
    std::vector<SearchHit> hits;
    std::optional<std::size_t> current;
  };
  // In the first case the current match is (5, 0) at index 0. Three hits from pages 1, 3 and 4 are
  // later inserted before it, so its index must become 3 for the same match to stay current.
  const std::vector<Case> cases = {
      {"after wrapping, the earlier pages go first",
       {{hit(5, 0), hit(5, 9)}, {hit(8, 1)}, {hit(1, 4), hit(3, 0)}, {hit(4, 2)}},
       {hit(5, 0), hit(5, 9)},
       0,
       {hit(1, 4), hit(3, 0), hit(4, 2), hit(5, 0), hit(5, 9), hit(8, 1)},
       3},
      {"one batch across the wrap",
       {{hit(9, 0), hit(0, 0), hit(2, 0)}, {}},
       {hit(0, 0), hit(2, 0), hit(9, 0)},
       2,
       {hit(0, 0), hit(2, 0), hit(9, 0)},
       2},
      {"none from page 5 on: the first match",
       {{hit(0, 1), hit(1, 1)}, {hit(2, 0)}},
       {hit(0, 1), hit(1, 1)},
       0,
       {hit(0, 1), hit(1, 1), hit(2, 0)},
       0},
      {"no matches", {{}}, {}, std::nullopt, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SearchState s;
    s.searched_query = "abc";
    auto [tx, rx] = make_channel<SearchBatch>();
    // The job's version equals file.version, so its batches are accepted.
    s.job = SearchJob{"abc", 2, SearchRun{std::move(rx), SearchStop()}, 5, 0};
    for (std::size_t i = 0; i < c.batches.size(); ++i) {
      // One batch is sent per poll, so the state after the first can be checked alone. The last
      // flag is true for the final batch, which makes the poll end the job.
      tx.send(SearchBatch{2, c.batches[i], 0, i + 1 == c.batches.size()});
      search_poll(s, file, 5);
      if (i == 0) {
        EXPECT_EQ(s.hits, c.hits_after_first) << c.what;
        EXPECT_EQ(s.current, c.current_after_first) << c.what;
        EXPECT_EQ(s.scroll_to_current, c.current_after_first.has_value()) << c.what;
      }
    }
    EXPECT_FALSE(s.job) << c.what;
    EXPECT_EQ(s.hits, c.hits) << c.what;
    EXPECT_EQ(s.current, c.current) << c.what;
  }
}

TEST_F(ViewSearchDoc, AnEditDuringTheSearchLeavesNoStaleHits) {
  SearchState s;
  s.query = "apple";
  search_start(s, file, *worker);
  file.version += 1;  // the document changed while the job ran
  // The reply still has to end the job, even though its hits belong to the old version and are
  // discarded.
  wait_for_reply(s, 0);
  EXPECT_TRUE(s.hits.empty());
  EXPECT_FALSE(s.current);
  EXPECT_FALSE(s.scroll_to_current);
}

TEST_F(ViewSearchDoc, BlankQueryCancelsAndClearEmptiesEverything) {
  SearchState s;
  s.query = "apple";
  search_start(s, file, *worker);
  s.query = "   ";
  // A query that trims to nothing stops the running job and also forgets the searched query.
  search_start(s, file, *worker);
  EXPECT_FALSE(s.job);
  EXPECT_TRUE(s.searched_query.empty());
  s.query = "apple";
  // Starting again after the cancel shows that the state is still usable, and gives search_clear
  // real hits to remove.
  search_start(s, file, *worker);
  wait_for_reply(s, 0);
  search_clear(s);
  EXPECT_TRUE(s.query.empty() && s.searched_query.empty() && s.hits.empty());
  EXPECT_FALSE(s.current);
}

}  // namespace
}  // namespace norvane
