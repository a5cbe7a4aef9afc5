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

std::vector<std::pair<std::uint64_t, std::string>> texts(const SearchReply& reply) {
  std::vector<std::pair<std::uint64_t, std::string>> out;
  for (const auto& [page, chars] : reply.pages) out.emplace_back(page, page_chars_text(chars));
  return out;
}

TEST(SearchJob, AnswersTheRequestedPagesInOrder) {
  auto w = test::spawn_worker();
  auto repaints = std::make_shared<std::atomic<int>>(0);
  worker_set_repaint(*w, [repaints] { ++*repaints; });
  const std::uint64_t id = test::open_bytes(*w, ten_pages());

  struct Case {
    const char* what;
    std::vector<std::uint64_t> pages;
    std::vector<std::pair<std::uint64_t, std::string>> expected;
  };
  const std::vector<Case> cases = {
      {"three pages, one without text", {3, 7, 9}, {{3, "Page 3"}, {7, ""}, {9, "Page 9"}}},
      {"order of the request kept", {9, 0}, {{9, "Page 9"}, {0, "Page 0"}}},
      {"page past the end: empty", {2, 10, 1ull << 32}, {{2, "Page 2"}, {10, ""}, {1ull << 32, ""}}},
      {"nothing asked", {}, {}},
  };
  std::uint64_t version = 40;
  for (const Case& c : cases) {
    Receiver<SearchReply> rx = worker_search(*w, c.pages, id, ++version);
    std::optional<SearchReply> reply = rx.recv();
    ASSERT_TRUE(reply.has_value()) << c.what;
    EXPECT_EQ(reply->version, version) << c.what;
    EXPECT_EQ(texts(*reply), c.expected) << c.what;
    EXPECT_FALSE(rx.recv().has_value()) << c.what << ": one message only";
  }
  // Each job asked for one repaint after its answer.
  worker_call_sync(*w, [](Engine&) {});
  EXPECT_EQ(repaints->load(), static_cast<int>(cases.size()));

  // The characters carry their boxes: the first "P" sits at x 20, baseline 100.
  std::optional<SearchReply> boxes = worker_search(*w, {0}, id, 1).recv();
  ASSERT_TRUE(boxes.has_value());
  ASSERT_FALSE(boxes->pages.at(0).second.empty());
  const PageChar& p = boxes->pages[0].second[0];
  EXPECT_EQ(p.ch, U'P');
  EXPECT_NEAR(p.x0, 20, 2);
  EXPECT_GT(p.y1, 100);
  EXPECT_LT(p.y0, 100);
}

TEST(SearchJob, ClosedDocumentGivesNoPagesWithTheVersion) {
  auto w = test::spawn_worker();
  const std::uint64_t id = test::open_bytes(*w, ten_pages());
  test::close_doc(*w, id);
  std::optional<SearchReply> reply = worker_search(*w, {3, 7, 9}, id, 12).recv();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->version, 12u);
  EXPECT_TRUE(reply->pages.empty());
}

TEST(SearchJob, AnswerForAReceiverThatHasGoneIsDropped) {
  auto w = test::spawn_worker();
  const std::uint64_t id = test::open_bytes(*w, ten_pages());
  auto repaints = std::make_shared<std::atomic<int>>(0);
  worker_set_repaint(*w, [repaints] { ++*repaints; });
  { Receiver<SearchReply> dropped = worker_search(*w, {0, 1, 2}, id, 5); }
  // The job still ran to its end and the thread goes on.
  EXPECT_EQ(test::open_documents(*w), 1u);
  EXPECT_EQ(repaints->load(), 1);
}

}  // namespace
}  // namespace norvane
