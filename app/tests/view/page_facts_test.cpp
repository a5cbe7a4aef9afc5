#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "pdf/doc_calls.h"
#include "test_support.h"
#include "tiny_pdf.h"
#include "view/page_facts.h"

namespace norvane {
namespace {

using namespace std::chrono_literals;

// Polls the fetches until the page's links and characters of the current version are
// in the caches.
void poll_until_cached(DocFile& file, PageFactsFetch& fetch, std::uint64_t page) {
  auto current = [&](const auto& cache) {
    auto it = cache.find(page);
    return it != cache.end() && it->second.first == file.version;
  };
  for (int i = 0; i < 500; ++i) {
    page_facts_poll(file, fetch);
    if (current(file.link_cache) && current(file.char_cache)) return;
    std::this_thread::sleep_for(10ms);
  }
}

// While the PDF thread is held by other work, asking for a page's links and characters
// answers at once with nothing and queues one read each; they arrive once the thread
// is free, and a new edit version asks again.
TEST(PageFacts, AskedWithoutWaitingAndReadOncePerVersion) {
  auto worker = test::spawn_worker();
  DocFile file = test::open_doc(
      *worker, test::tiny_doc({{200, 200, "BT /F1 12 Tf 20 100 Td (Hi) Tj ET",
                                "<< /Type /Annot /Subtype /Link /Rect [10 20 30 40] /Dest [0 /Fit] >>\n"}}));
  PageFactsFetch fetch;
  test::Gate gate;
  gate.hold(*worker->shared);

  EXPECT_EQ(links_when_ready(*worker, file, fetch, 0), nullptr);
  EXPECT_EQ(chars_when_ready(*worker, file, fetch, 0), nullptr);
  EXPECT_EQ(links_when_ready(*worker, file, fetch, 0), nullptr);
  EXPECT_EQ(fetch.links.size(), 1u);
  EXPECT_EQ(fetch.chars.size(), 1u);
  page_facts_poll(file, fetch);
  EXPECT_TRUE(file.link_cache.empty());

  // The held work is a job, not a page: no "still drawing" line for it.
  const auto busy = worker_busy(*worker);
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->page, kNoPage);
  EXPECT_FALSE(still_drawing_text(busy, file.id));

  gate.open();
  poll_until_cached(file, fetch, 0);
  PageLinksRef links = links_when_ready(*worker, file, fetch, 0);
  ASSERT_NE(links, nullptr);
  ASSERT_EQ(links->size(), 1u);
  EXPECT_EQ((*links)[0].rect, (LinkRect{10, 20, 30, 40}));
  PageCharsRef chars = chars_when_ready(*worker, file, fetch, 0);
  ASSERT_NE(chars, nullptr);
  EXPECT_EQ(chars->size(), 2u);
  EXPECT_TRUE(fetch.links.empty() && fetch.chars.empty());

  // A newer edit version: the cached lists no longer count and are read again.
  file.version += 1;
  EXPECT_EQ(links_when_ready(*worker, file, fetch, 0), nullptr);
  poll_until_cached(file, fetch, 0);
  EXPECT_EQ(file.link_cache.at(0).first, file.version);
}

// A form whose fields form a chain `depth` deep, each listing the next one twice: the
// page's form takes about 2^(depth-15) seconds to draw.
std::vector<std::uint8_t> deep_fields_pdf(int depth) {
  const int first = 4;
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" +
                                       std::to_string(first + depth - 1) + " 0 R] >>"};
  for (int i = 0; i < depth; ++i) {
    const std::string me = std::to_string(first + i), next = std::to_string(first + i + 1);
    const std::string parent = i ? "/Parent " + std::to_string(first + i - 1) + " 0 R " : "";
    if (i < depth - 1)
      objs.push_back("<< /T (f" + me + ") " + parent + "/Kids [" + next + " 0 R " + next + " 0 R] >>");
    else
      objs.push_back("<< /T (f" + me + ") " + parent +
                     "/FT /Tx /V (deep) /Type /Annot /Subtype /Widget /Rect [10 10 190 40] /P 3 0 R >>");
  }
  return test::pdf_file(objs);
}

// While a page's form draws for a while, the thread tells which document and page.
TEST(PageFacts, TheCachesKeepThePagesNearestTheCurrentOneWithinTheirBytes) {
  DocFile file;
  file.version = 3;
  auto chars = std::make_shared<const std::vector<PageChar>>(1000);  // 20,000 bytes
  for (std::uint64_t page = 0; page < 20; ++page) file.char_cache[page] = {3, chars};
  file.char_cache[10].first = 2;  // an older version goes first, however near
  file.link_cache[4] = {3, std::make_shared<const std::vector<PageLink>>()};
  trim_page_facts(file, 10, 81000);
  std::vector<std::uint64_t> kept;
  for (const auto& [page, entry] : file.char_cache) kept.push_back(page);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::uint64_t>{8, 9, 11, 12}));
  EXPECT_EQ(file.link_cache.size(), 1u);  // within its own budget
}

TEST(PageFacts, ABusyRenderTellsItsDocumentAndPage) {
  auto worker = test::spawn_worker();
  DocFile file = test::open_doc(*worker, deep_fields_pdf(16));
  RenderRequest r;
  r.doc_id = file.id;
  r.page = 0;
  r.version = file.version;
  r.x = RenderRequest::kPreviewX;
  r.width = r.height = 200;
  worker_replace_renders(*worker, file.id, {r});
  std::optional<WorkerBusy> seen;
  bool rendered = false;
  for (int i = 0; i < 6000 && !rendered; ++i) {
    if (auto busy = worker_busy(*worker); busy && busy->doc_id == file.id) seen = busy;
    rendered = !worker_take_results(*worker).empty();
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(rendered);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->page, 0u);
  EXPECT_FALSE(worker_busy(*worker));
}

TEST(PageFacts, StillDrawingOnlyForThisDocumentsPageAfterAWhile) {
  struct Case {
    const char* what;
    std::optional<WorkerBusy> busy;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"idle", std::nullopt, std::nullopt},
      {"page 3 for 4 s", WorkerBusy{4s, 7, 2}, "Still drawing page 3…"},
      {"just at the limit", WorkerBusy{kStillDrawingAfter, 7, 0}, "Still drawing page 1…"},
      {"not long yet", WorkerBusy{2s, 7, 2}, std::nullopt},
      {"another document", WorkerBusy{10s, 8, 2}, std::nullopt},
      {"a job", WorkerBusy{10s, 0, kNoPage}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(still_drawing_text(c.busy, 7), c.text) << c.what;
}

}  // namespace
}  // namespace norvane
