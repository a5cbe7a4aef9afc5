#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pdf/doc.h"
#include "pdf/doc_calls.h"
#include "pdf/engine.h"
#include "pdf/kept_pages.h"
#include "pdf/links.h"
#include "pdf/render.h"
#include "pdf/worker.h"
#include "test_support.h"
#include "tiny_pdf.h"

namespace norvane {
namespace {

// A 600 × 600 page of `count` small squares, red, green and blue in turn, row by row:
// more objects than PDFium draws between two questions whether to stop.
std::string squares(int count, const char* last_colour = "0 0 1 rg") {
  std::string content;
  const char* colours[] = {"1 0 0 rg", "0 1 0 rg", last_colour};
  for (int i = 0; i < count; ++i) {
    const int x = (i % 100) * 6, y = (i / 100 % 100) * 6;
    content += std::string(colours[i % 3]) + " " + std::to_string(x) + " " + std::to_string(y) + " 5 5 re f\n";
  }
  return content;
}

std::vector<std::uint8_t> squares_doc(int pages = 1, const char* last_colour = "0 0 1 rg") {
  std::vector<test::TinyPage> list;
  for (int i = 0; i < pages; ++i) list.emplace_back(600, 600, squares(3000, last_colour));
  return test::tiny_doc(list);
}

RenderRequest preview_of(std::uint64_t id, std::uint64_t page, std::uint32_t width = 300) {
  return RenderRequest{.doc_id = id,
                       .page = page,
                       .version = 1,
                       .zoom = width * 1000 / 600,
                       .x = RenderRequest::kPreviewX,
                       .width = width,
                       .height = width};
}

// Four 256-pixel tiles over the top-left 512 pixels of the page drawn at its size in points.
std::vector<RenderRequest> tiles_of(std::uint64_t id, std::uint64_t page) {
  std::vector<RenderRequest> out;
  for (std::uint32_t y : {0u, 256u})
    for (std::uint32_t x : {0u, 256u})
      out.push_back(RenderRequest{
          .doc_id = id, .page = page, .version = 1, .zoom = 1000, .x = x, .y = y, .width = 256, .height = 256});
  return out;
}

// What the PDF thread says of the document's kept pages: how many pages it loaded, and
// how many it keeps.
struct KeptFacts {
  std::uint64_t loads = 0;
  std::size_t kept = 0;
};
KeptFacts kept_facts(PdfWorker& w, std::uint64_t id) {
  return worker_call_sync(w, [id](Engine& e) {
    Expected<OpenDoc*> doc = engine_doc(e, id);
    return doc ? KeptFacts{(*doc)->kept.loads(), (*doc)->kept.size()} : KeptFacts{};
  });
}

// Every request drawn at once, each by itself, as the self-test's job draws them.
std::vector<std::vector<std::uint8_t>> drawn_alone(PdfWorker& w, const std::vector<RenderRequest>& requests) {
  std::vector<std::vector<std::uint8_t>> out;
  for (const RenderRequest& r : requests) {
    auto px = worker_selftest_render(w, r);
    out.push_back(px ? *px : std::vector<std::uint8_t>());
  }
  return out;
}

class KeptPagesTest : public ::testing::Test {
 protected:
  void SetUp() override { worker_ = test::spawn_worker(); }
  std::unique_ptr<PdfWorker> worker_;
};

// A document just opened has its first page surveyed; then the window asks for the
// page's preview, its tiles and its thumbnail at once, and its text and links come as
// jobs between the drawing's slices: the page is loaded once for all, and every picture
// is the page as drawn alone. A job that comes in stops the slice being drawn, so the
// thread is kept busy with small jobs until every answer is in: whenever a drawing is
// between slices, the next request of the same page waits for it.
TEST_F(KeptPagesTest, APageIsLoadedOnceForItsSurveyPreviewTilesThumbnailTextAndLinks) {
  const std::vector<std::uint8_t> bytes = squares_doc();
  const std::uint64_t id = test::open_bytes(*worker_, bytes);
  const PageInfo surveyed =
      worker_call_sync(*worker_, [id](Engine& e) { return engine_survey_page(**engine_doc(e, id), 0, PageInfo{}); });
  EXPECT_EQ(surveyed.x1, 600.0f);
  std::vector<RenderRequest> wanted = {preview_of(id, 0)};
  for (const RenderRequest& t : tiles_of(id, 0)) wanted.push_back(t);
  wanted.push_back(preview_of(id, 0, 120));  // the sidebar's thumbnail
  worker_replace_renders(*worker_, id, wanted);

  std::vector<RenderResult> results;
  while (results.size() < wanted.size()) {
    worker_call_sync(*worker_, [id](Engine& e) {
      (void)page_chars_job(e, id, 0);
      (void)page_links(e, id, 0);
    });
    for (RenderResult& r : worker_take_results(*worker_)) results.push_back(std::move(r));
  }
  EXPECT_EQ(kept_facts(*worker_, id).loads, 1u);

  // The same requests drawn one by one on a document of its own.
  const std::uint64_t alone = test::open_bytes(*worker_, bytes);
  for (const RenderResult& r : results) {
    RenderRequest same = r.request;
    same.doc_id = alone;
    const std::vector<std::vector<std::uint8_t>> expected = drawn_alone(*worker_, {same});
    ASSERT_FALSE(r.pixels.empty());
    EXPECT_TRUE(r.pixels == expected[0]) << "request at " << r.request.x << "," << r.request.y << " width "
                                         << r.request.width;
  }
  test::close_doc(*worker_, alone);
  test::close_doc(*worker_, id);
}

// Drawings of one page begun together, each stopped after every hundred objects, take
// turns to the end: PDFium keeps one drawing per loaded page, so those begun while the
// kept page is in a drawing draw a page loaded apart, and every picture comes out whole.
TEST_F(KeptPagesTest, DrawingsOfOnePageBegunTogetherEachDrawTheWholePicture) {
  const std::vector<std::uint8_t> bytes = squares_doc();
  const std::uint64_t id = test::open_bytes(*worker_, bytes);
  std::vector<RenderRequest> requests = tiles_of(id, 0);
  requests.insert(requests.begin(), preview_of(id, 0));
  const std::vector<std::vector<std::uint8_t>> expected = drawn_alone(*worker_, requests);

  struct Drawn {
    std::vector<std::optional<RenderOutcome>> outcomes;
    std::size_t most_at_once = 0;
  };
  const Drawn drawn = worker_call_sync(*worker_, [&requests, id](Engine& e) {
    Drawn out;
    out.outcomes.resize(requests.size());
    const std::function<bool()> stop = [] { return true; };
    for (bool left = true; left;) {
      left = false;
      for (std::size_t i = 0; i < requests.size(); ++i) {
        if (out.outcomes[i]) continue;
        out.outcomes[i] = render_request_slice(e, requests[i], stop);
        left = left || !out.outcomes[i];
      }
      out.most_at_once = std::max(out.most_at_once, (*engine_doc(e, id))->drawings.size());
    }
    return out;
  });
  EXPECT_EQ(drawn.most_at_once, requests.size()) << "every drawing was under way at once";
  for (std::size_t i = 0; i < requests.size(); ++i) {
    ASSERT_TRUE(drawn.outcomes[i]->pixels.has_value()) << i;
    EXPECT_TRUE(*drawn.outcomes[i]->pixels == expected[i]) << "request " << i;
  }
  test::close_doc(*worker_, id);
}

// The kept pages go when the document is changed in place, replaced by new bytes or
// closed, with a drawing of one of them stopped half way; the drawing begins again on
// the document as it now is. (The sanitizer run finds a page used after its document.)
TEST_F(KeptPagesTest, KeptPagesGoWhenTheDocumentChangesOrCloses) {
  const std::uint64_t id = test::open_bytes(*worker_, squares_doc());
  const RenderRequest req = preview_of(id, 0);
  const std::function<bool()> stop = [] { return true; };
  auto begin_half_way = [&] {
    return worker_call_sync(*worker_, [&](Engine& e) { return render_request_slice(e, req, stop).has_value(); });
  };
  auto draw_rest = [&] {
    return worker_call_sync(*worker_, [&](Engine& e) {
      std::optional<RenderOutcome> out;
      while (!(out = render_request_slice(e, req, stop))) {}
      return out->pixels;
    });
  };

  ASSERT_FALSE(begin_half_way());
  EXPECT_EQ(kept_facts(*worker_, id).kept, 1u);
  worker_call_sync(*worker_, [id](Engine& e) { engine_mark_changed(**engine_doc(e, id)); });
  EXPECT_EQ(kept_facts(*worker_, id).kept, 0u);
  const auto drawn = draw_rest();
  ASSERT_TRUE(drawn.has_value());
  EXPECT_TRUE(*drawn == drawn_alone(*worker_, {req})[0]);

  // New bytes under the same id (an edit, an undo): the drawing shows them, its last
  // squares now black.
  ASSERT_FALSE(begin_half_way());
  const std::vector<std::uint8_t> edited = squares_doc(1, "0 0 0 rg");
  ASSERT_TRUE(
      worker_call_sync(*worker_, [&edited, id](Engine& e) { return engine_replace_bytes(e, id, edited).has_value(); }));
  const auto redrawn = draw_rest();
  const std::uint64_t fresh = test::open_bytes(*worker_, edited);
  RenderRequest same = req;
  same.doc_id = fresh;
  ASSERT_TRUE(redrawn.has_value());
  EXPECT_TRUE(*redrawn == drawn_alone(*worker_, {same})[0]);
  EXPECT_FALSE(*redrawn == *drawn);

  // Closed with a drawing half way and its text read through the kept page.
  ASSERT_FALSE(begin_half_way());
  worker_call_sync(*worker_, [id](Engine& e) { (void)page_chars_job(e, id, 0); });
  test::close_doc(*worker_, id);
  EXPECT_FALSE(
      worker_call_sync(*worker_, [&](Engine& e) { return render_request_slice(e, req, stop); })->pixels.has_value());
  test::close_doc(*worker_, fresh);
}

// At most kKeptPagesMax pages are kept, the ones used longest ago let go first, and
// fewer once their estimate passes kKeptPagesBytes; the page used last always stays.
TEST_F(KeptPagesTest, KeptPagesAreBoundedByCountAndBytes) {
  // Page 0 draws an image of 10,000 × 10,000 pixels: 400 MB once decoded.
  test::PdfBuilder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  const int pages = static_cast<int>(kKeptPagesMax) + 2;
  for (int i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
  b.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  const int image = 3 + pages, plain = image + 1, big = image + 2;
  for (int i = 0; i < pages; ++i)
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " + std::to_string(i == 0 ? big : plain) +
          " 0 R /Resources << /XObject << /Im " + std::to_string(image) + " 0 R >> >> >>");
  b.add_stream("/Type /XObject /Subtype /Image /ColorSpace /DeviceGray /BitsPerComponent 8 /Width 10000 /Height 10000",
               std::string(100, '\0'));
  b.add_stream("", "0 0 0 rg 10 10 80 80 re f");
  b.add_stream("", "q 100 0 0 100 0 0 cm /Im Do Q");
  const std::uint64_t id = test::open_bytes(*worker_, test::to_bytes(b.finish(1)));

  struct Seen {
    std::vector<std::size_t> sizes;
    bool first_kept = false, last_kept = false;
  };
  const Seen seen = worker_call_sync(*worker_, [id, pages](Engine& e) {
    const OpenDoc& doc = **engine_doc(e, id);
    Seen out;
    // The large page alone, then with a light one after it, then again.
    for (std::uint64_t p : {0, 1, 0}) {
      EXPECT_TRUE(engine_kept_page(doc, p));
      out.sizes.push_back(doc.kept.size());
    }
    for (int p = 1; p < pages; ++p) EXPECT_TRUE(engine_kept_page(doc, static_cast<std::uint64_t>(p)));
    out.sizes.push_back(doc.kept.size());
    out.first_kept = doc.kept.find(1) != nullptr;
    out.last_kept = doc.kept.find(static_cast<std::uint64_t>(pages - 1)) != nullptr;
    return out;
  });
  EXPECT_EQ(seen.sizes, (std::vector<std::size_t>{1, 1, 1, kKeptPagesMax}));
  EXPECT_FALSE(seen.first_kept);
  EXPECT_TRUE(seen.last_kept);
  test::close_doc(*worker_, id);
}

}  // namespace
}  // namespace norvane
