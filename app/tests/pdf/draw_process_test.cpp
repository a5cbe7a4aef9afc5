#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "pdf/doc_calls.h"
#include "pdf/draw_process.h"
#include "pdf/page_reading.h"
#include "pdf/page_stamp.h"
#include "pdf/render.h"
#include "pdf/search.h"
#include "pdf/text_range.h"
#include "pdf/worker.h"
#include "test_support.h"
#include "tiny_pdf.h"

namespace norvane {
namespace {

// The PDF thread with its heavy pages drawn by the program's drawing process; `heavy`
// says which pages of which document count as heavy.
class DrawProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    draw_process_set_program(NORVANE_EXE);
    draw_process_set_heavy_for_tests([this](const OpenDoc& doc, std::uint64_t page) {
      std::lock_guard<std::mutex> g(m_);
      for (const auto& [d, p] : heavy_)
        if (d == &doc && p == page) return true;
      return false;
    });
    worker_ = test::spawn_worker();
    worker_set_repaint(*worker_, [this] {
      ++repaints_;
      std::lock_guard<std::mutex> g(m_);
      cv_.notify_all();
    });
  }
  void TearDown() override {
    // The PDF thread may outlive the worker's handle for a while: it is told to call this
    // fixture no more first.
    worker_set_repaint(*worker_, {});
    worker_.reset();
    draw_process_set_heavy_for_tests({});
    draw_process_set_program({});
  }
  void mark_heavy(std::uint64_t id, std::uint64_t page) {
    const OpenDoc* doc = worker_call_sync(*worker_, [id](Engine& e) { return *engine_doc(e, id); });
    std::lock_guard<std::mutex> g(m_);
    heavy_.emplace_back(doc, page);
  }
  // Waits until the thread has answered `n` renders, and takes the answers.
  std::vector<RenderResult> answers(std::size_t n) {
    std::vector<RenderResult> got;
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [&] {
      for (RenderResult& r : worker_take_results(*worker_)) got.push_back(std::move(r));
      return got.size() >= n;
    });
    return got;
  }

  // Asks for the page's characters as the page view does (answered once the page is
  // read, wherever that is), without waiting.
  Receiver<std::vector<PageChar>> chars_later(std::uint64_t id, std::uint64_t page) {
    auto [tx, rx] = make_thread_channel<std::vector<PageChar>>();
    worker_submit(*worker_->shared, Job([tx = std::move(tx), id, page](Engine& e) mutable {
      engine_when_read(e, id, page,
                       [tx = std::move(tx), id, page](Engine& en, std::shared_ptr<const PageReading> r) mutable {
                         tx.send(r ? r->chars : page_chars_job(en, id, page));
                       });
    }));
    return std::move(rx);
  }
  std::vector<PageChar> chars_now(std::uint64_t id, std::uint64_t page) {
    return worker_call_sync(*worker_, [id, page](Engine& e) { return page_chars_job(e, id, page); });
  }
  std::uint64_t started() {
    return worker_call_sync(*worker_, [](Engine& e) { return e.draws->started(); });
  }
  static std::vector<SearchHit> search(PdfWorker& worker, std::uint64_t id, std::uint64_t version, const char* query,
                                       std::uint64_t pages) {
    SearchRun run = worker_search(worker, id, version, query, pages, 0);
    std::vector<SearchHit> hits;
    bool done = false;
    while (std::optional<SearchBatch> b = run.batches.recv()) {
      hits.insert(hits.end(), b->hits.begin(), b->hits.end());
      done = b->done;
    }
    EXPECT_TRUE(done) << query;
    return hits;
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::pair<const OpenDoc*, std::uint64_t>> heavy_;
  std::atomic<int> repaints_{0};
  std::unique_ptr<PdfWorker> worker_;
};

const RenderRequest kPreview{.zoom = 500, .x = RenderRequest::kPreviewX, .width = 100, .height = 100};

TEST_F(DrawProcess, HeavyPageIsDrawnThereWithTheSamePixelsAsHere) {
  // Shapes, text and a form field: all of what a page's drawing is given before it is drawn.
  const std::vector<std::uint8_t> bytes = test::to_bytes(
      test::form_pdf({"/Subtype /Widget /FT /Tx /T (name) /V (Ann) /Rect [100 600 300 640] /DA (/Helv 12 Tf 0 g)"}));
  const std::uint64_t id = test::open_bytes(*worker_, bytes);
  RenderRequest preview{.doc_id = id, .zoom = 500, .x = RenderRequest::kPreviewX, .width = 306, .height = 396};
  RenderRequest dark_tile{.doc_id = id, .zoom = 1500, .x = 200, .y = 150, .width = 256, .height = 256, .dark = true};
  const std::optional<std::vector<std::uint8_t>> here = worker_selftest_render(*worker_, preview);
  std::optional<std::vector<std::uint8_t>> here_dark = worker_selftest_render(*worker_, dark_tile);
  ASSERT_TRUE(here && here_dark);

  mark_heavy(id, 0);
  worker_replace_renders(*worker_, id, {preview, dark_tile});
  std::vector<RenderResult> got = answers(2);
  ASSERT_EQ(got.size(), 2u);
  for (const RenderResult& r : got) {
    EXPECT_FALSE(r.page_unloadable);
    EXPECT_EQ(r.pixels, r.request == preview ? *here : *here_dark) << (r.request == preview ? "preview" : "tile");
  }
}

TEST_F(DrawProcess, JobsAreAnsweredWhileAHeavyPageDrawsAndALetGoDrawingEndsIt) {
  // One form of thousands of full-page, half-transparent fills: one call PDFium can't pause.
  std::string fills = "/G0 gs\n";
  for (int i = 0; i < 4000; ++i) fills += std::to_string(i % 7 / 7.0) + " 0.5 0.5 rg 0 0 612 792 re f\n";
  const std::vector<std::uint8_t> bytes = test::pdf_file(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /X0 7 0 R >> >> "
       "/Contents 4 0 R >>",
       test::pdf_stream("", "/X0 Do"), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>",
       test::pdf_stream("", "0 0 1 rg 0 0 100 100 re f"),
       test::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /ExtGState << /G0 << /ca "
                        "0.5 >> >> >>",
                        fills)});
  const std::uint64_t id = test::open_bytes(*worker_, bytes);
  mark_heavy(id, 0);
  RenderRequest heavy{.doc_id = id, .zoom = 3000, .x = RenderRequest::kPreviewX, .width = 1836, .height = 2376};
  worker_replace_renders(*worker_, id, {heavy});
  while (!worker_drawing(*worker_)) std::this_thread::yield();
  // Jobs (another document's open among them) are answered while the page draws.
  for (int i = 0; i < 3; ++i) {
    const std::uint64_t other = test::open_bytes(*worker_, test::tiny_doc({{100, 100, ""}}));
    EXPECT_EQ(worker_call_sync(*worker_, [other](Engine& e) { return e.docs.count(other); }), 1u);
  }
  {
    std::lock_guard<std::mutex> g(worker_->shared->m);
    EXPECT_TRUE(worker_->shared->results.empty()) << "the heavy page was drawn before the jobs were answered";
  }
  ASSERT_TRUE(worker_drawing(*worker_));
  // Let go, the drawing is no longer under way, and the thread draws the next page.
  RenderRequest light = kPreview;
  light.doc_id = id;
  light.page = 1;
  worker_replace_renders(*worker_, id, {light});
  std::vector<RenderResult> got = answers(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].request, light);
  EXPECT_FALSE(got[0].pixels.empty());
  EXPECT_FALSE(worker_drawing(*worker_));
}

// A file read ahead whose first page's content is large starts its drawing process from
// the bytes read, before the opening reaches the PDF thread. The opening takes that
// process when it loads those very bytes; when it loads others, the page is drawn from
// its own document by a process of its own.
TEST_F(DrawProcess, AProcessStartedFromAFileReadAheadServesOnlyTheDocumentLoadedFromThoseBytes) {
  draw_process_set_heavy_for_tests([](const OpenDoc&, std::uint64_t) { return true; });
  const std::filesystem::path folder = test::temp_folder("norvane-early");
  std::string strokes;
  for (int i = 0; i < 80000; ++i) strokes += "0 0 m 1 1 l S\n";  // past a megabyte of content
  auto write = [&](const char* name, const char* fill) {
    const std::vector<std::uint8_t> bytes =
        test::tiny_doc({{200, 200, std::string(fill) + " 0 0 200 200 re f\n" + strokes}});
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return folder / name;
  };
  const std::filesystem::path red = write("red.pdf", "1 0 0 rg"), blue = write("blue.pdf", "0 0 1 rg");
  auto started = [&] { return worker_call_sync(*worker_, [](Engine& e) { return e.draws->started(); }); };
  struct Case {
    const char* what;
    std::filesystem::path read_ahead, opened;
    std::uint64_t processes;  // started for the opening
  };
  for (const Case& c : {Case{"the bytes read ahead", red, red, 1}, Case{"another file's bytes", red, blue, 2}}) {
    SCOPED_TRACE(c.what);
    const std::uint64_t before = started();
    const std::uint64_t id = worker_->next_id.fetch_add(1);
    std::optional<FileReadAhead> ahead = read_file_ahead(c.read_ahead, worker_->shared.get(), id);
    ASSERT_TRUE(ahead && ahead->bytes);
    if (c.read_ahead != c.opened) ahead = read_file_ahead(c.opened);
    FileOpened opened = worker_call_sync(
        *worker_, [&](Engine& e) { return open_file_job(e, id, c.opened, "f.pdf", std::move(*ahead)); });
    ASSERT_TRUE(opened.file.has_value());
    RenderRequest req = kPreview;
    req.doc_id = id;
    std::vector<std::uint8_t> here = *worker_selftest_render(*worker_, req);
    worker_replace_renders(*worker_, id, {req});
    std::vector<RenderResult> got = answers(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pixels, here);
    EXPECT_EQ(started() - before, c.processes);
    test::close_doc(*worker_, id);
  }
  std::filesystem::remove_all(folder);
}

TEST_F(DrawProcess, AProcessThatDiesGivesTheStandInThatSaysThePageCouldntBeDrawn) {
  draw_process_set_program(NORVANE_TEST_CHILD);  // dies on its first drawing
  const std::uint64_t id = test::open_bytes(*worker_, test::tiny_doc({{200, 200, "0 0 1 rg 0 0 200 200 re f"}}));
  RenderRequest req = kPreview;
  req.doc_id = id;
  const std::optional<std::vector<std::uint8_t>> here = worker_selftest_render(*worker_, req);
  ASSERT_TRUE(here);
  mark_heavy(id, 0);
  worker_replace_renders(*worker_, id, {req});
  std::vector<RenderResult> got = answers(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].pixels.size(), here->size());
  EXPECT_NE(got[0].pixels, *here);  // not the page: its stand-in
  EXPECT_FALSE(got[0].page_unloadable);
  // Asked again (a tile), the page is not handed to a process that would die again.
  RenderRequest again = req;
  again.zoom = 400;
  again.width = 80;
  again.height = 80;
  worker_replace_renders(*worker_, id, {again});
  got = answers(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].pixels.size(), 80u * 80u * 4u);
}

// A page of words and two links, and a second page of other words.
std::vector<std::uint8_t> words_and_links() {
  const std::string uri =
      "<< /Type /Annot /Subtype /Link /Rect [72 600 200 620] /A << /S /URI /URI "
      "(https://example.org/garden) >> >>";
  const std::string to_page = "<< /Type /Annot /Subtype /Link /Rect [300 500 400 480] /Dest [" +
                              std::to_string(test::tiny_page_obj(1)) + " 0 R /Fit] >>";
  return test::tiny_doc(
      {{612, 792, "BT /F1 24 Tf 72 700 Td (Auflage garden) Tj 0 -40 Td (second line) Tj ET", uri + " " + to_page},
       {612, 792, "BT /F1 24 Tf 72 700 Td (another garden page) Tj ET"}});
}

TEST_F(DrawProcess, HeavyPageIsReadThereAsHereTextLinksAndSearch) {
  const std::uint64_t id = test::open_bytes(*worker_, words_and_links());
  const std::vector<PageChar> here = chars_now(id, 0);
  const std::vector<PageLink> links_here = worker_page_links(*worker_, id, 0);
  const std::vector<SearchHit> hits_here = search(*worker_, id, 1, "garden", 2);
  const Expected<std::vector<std::uint64_t>> stamps_here = worker_page_stamps(*worker_, id, {0, 1});
  ASSERT_TRUE(stamps_here);
  ASSERT_NE((*stamps_here)[0], 0u);
  ASSERT_NE(page_chars_text(here).find("Auflage garden"), std::string::npos);
  ASSERT_EQ(links_here.size(), 2u);
  ASSERT_EQ(hits_here.size(), 2u);

  mark_heavy(id, 0);
  const std::uint64_t before = started();
  // Not read yet, the page gives nothing to a reader that can't wait: it is never loaded here.
  EXPECT_TRUE(chars_now(id, 0).empty());
  // Read in the process: the same characters with the same boxes, the same links.
  std::optional<std::vector<PageChar>> there = chars_later(id, 0).recv();
  ASSERT_TRUE(there);
  EXPECT_EQ(*there, here);
  EXPECT_EQ(worker_page_links(*worker_, id, 0), links_here);
  // Now held with the document, a reader on the thread gets it at once.
  EXPECT_EQ(chars_now(id, 0), here);
  EXPECT_EQ(started() - before, 1u);

  // A search asks for the heavy page's reading and finds its words (the document's
  // readings cleared first, so the search has to ask).
  worker_call_sync(*worker_, [id](Engine& e) { engine_page_readings(**engine_doc(e, id)).clear(); });
  EXPECT_EQ(search(*worker_, id, 2, "garden", 2), hits_here);
  EXPECT_EQ(search(*worker_, id, 3, "Auflage", 2).size(), 1u);

  // Its stamp (which tells a redaction mark's page) is read there too, the same as here.
  worker_call_sync(*worker_, [id](Engine& e) { engine_page_readings(**engine_doc(e, id)).clear(); });
  const Expected<std::vector<std::uint64_t>> stamps = worker_page_stamps(*worker_, id, {0, 1, 9});
  ASSERT_TRUE(stamps);
  ASSERT_EQ(stamps->size(), 3u);
  EXPECT_EQ((*stamps)[0], (*stamps_here)[0]);
  EXPECT_EQ((*stamps)[1], (*stamps_here)[1]);
  EXPECT_EQ((*stamps)[2], 0u) << "a page past the last";
  EXPECT_TRUE(worker_call_sync(*worker_, [id](Engine& e) {
    return page_reading_held(**engine_doc(e, id), 0) != nullptr;
  })) << "the stamp came with the page's reading";
}

// A copy of a selection over many pages is read on the thread as one piece of work: the
// heavy pages in it are read by their process, the thread going on meanwhile, and the
// text is the same as read here.
TEST_F(DrawProcess, ACopyOverManyPagesReadsItsHeavyPagesThereAndGivesTheSameText) {
  std::vector<test::PageSpec> pages;
  for (int i = 1; i <= 40; ++i)
    pages.emplace_back(fmt::format("BT /F1 10 Tf 1 0 0 1 20 100 Tm (Page {}) Tj ET", i), "", 300, 200);
  const std::uint64_t id = test::open_bytes(*worker_, test::to_bytes(test::make_pdf(pages)));
  const TextRange range{2, 3, 37, 2};  // from "e 3" on page 3 to "Pag" on page 38
  auto copy = [&] {
    auto [tx, rx] = make_thread_channel<std::string>();
    worker_submit(*worker_->shared, Job([tx = std::move(tx), id, range](Engine& e) mutable {
      text_range_read(e, id, range, [tx = std::move(tx)](std::string text) mutable { tx.send(std::move(text)); });
    }));
    return rx.recv();
  };
  std::string expected = "e 3";
  for (int i = 4; i <= 37; ++i) expected += fmt::format("\nPage {}", i);
  expected += "\nPag";
  EXPECT_EQ(copy(), std::optional<std::string>(expected));

  mark_heavy(id, 9);
  mark_heavy(id, 20);
  const std::uint64_t before = started();
  EXPECT_EQ(copy(), std::optional<std::string>(expected));
  EXPECT_GE(started() - before, 1u) << "the heavy pages were read in a process";
  // Every page heavy: the walk asks for the next pages' readings while it waits for one,
  // and each lands in its place.
  worker_call_sync(*worker_, [id](Engine& e) { engine_page_readings(**engine_doc(e, id)).clear(); });
  for (std::uint64_t p = 0; p < 40; ++p) mark_heavy(id, p);
  EXPECT_EQ(copy(), std::optional<std::string>(expected));
  // A range whose document is gone gives no text.
  worker_close(*worker_, id);
  EXPECT_EQ(copy(), std::optional<std::string>(std::string(35, '\n')));
}

TEST_F(DrawProcess, AReadWhoseProcessDiesIsEmptyAndNotAskedAgain) {
  draw_process_set_program(NORVANE_TEST_CHILD);  // dies on its first request
  const std::uint64_t id = test::open_bytes(*worker_, words_and_links());
  mark_heavy(id, 0);
  const std::uint64_t before = started();
  std::optional<std::vector<PageChar>> got = chars_later(id, 0).recv();
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
  EXPECT_TRUE(worker_page_links(*worker_, id, 0).empty());
  // The search reads the page as empty and goes on to the next.
  const std::vector<SearchHit> hits = search(*worker_, id, 1, "garden", 2);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].page, 1u);
  EXPECT_EQ(started() - before, 1u);
}

TEST_F(DrawProcess, AReadWaitsBehindADrawingWithoutHoldingOtherJobsAndOutlivesItsProcess) {
  // One form of thousands of full-page, half-transparent fills, and words over it.
  std::string fills = "/G0 gs\n";
  for (int i = 0; i < 4000; ++i) fills += std::to_string(i % 7 / 7.0) + " 0.5 0.5 rg 0 0 612 792 re f\n";
  const std::vector<std::uint8_t> bytes = test::pdf_file(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /X0 5 0 R >> /Font << /F1 "
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /Contents 4 0 R >>",
       test::pdf_stream("", "/X0 Do BT /F1 24 Tf 72 700 Td (Auflage garden) Tj ET"),
       test::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /ExtGState << /G0 << /ca "
                        "0.5 >> >> >>",
                        fills)});
  // The drawing is let go with nothing asked in its place, or for the page's next version
  // (a process of its own): either way its process ends, and the read goes to the next one.
  for (const bool next_version : {false, true}) {
    SCOPED_TRACE(next_version ? "the next version asked for" : "nothing asked for");
    const std::uint64_t id = test::open_bytes(*worker_, bytes);
    mark_heavy(id, 0);  // heavy by its measure too: it is never read here
    RenderRequest heavy{
        .doc_id = id, .version = 1, .zoom = 3000, .x = RenderRequest::kPreviewX, .width = 1836, .height = 2376};
    worker_replace_renders(*worker_, id, {heavy});
    while (!worker_drawing(*worker_)) std::this_thread::yield();
    Receiver<std::vector<PageChar>> later = chars_later(id, 0);
    // Another document's job is answered while the read waits behind the drawing.
    const std::uint64_t other = test::open_bytes(*worker_, words_and_links());
    EXPECT_NE(page_chars_text(chars_now(other, 0)).find("garden"), std::string::npos);
    std::optional<std::vector<PageChar>> early;
    EXPECT_EQ(later.try_recv(early), Poll::Empty) << "the read was answered before the drawing ahead of it";
    RenderRequest next = kPreview;
    next.doc_id = id;
    next.version = 2;
    worker_replace_renders(*worker_, id,
                           next_version ? std::vector<RenderRequest>{next} : std::vector<RenderRequest>{});
    std::optional<std::vector<PageChar>> got = later.recv();
    ASSERT_TRUE(got);
    EXPECT_EQ(page_chars_text(*got), "Auflage garden");
    if (next_version) answers(1);
    test::close_doc(*worker_, id);
    test::close_doc(*worker_, other);
  }
}

// Many heavy pages: a search asks for their characters' codes ahead, and its process reads
// them one after another, each answer for its own page; a process that dies with reads
// sent ahead has them asked again of the next, and the search still ends.
TEST_F(DrawProcess, ReadingsAskedAheadAnswerEachItsOwnPageAndSurviveTheirProcess) {
  std::vector<test::PageSpec> pages;
  for (int i = 1; i <= 40; ++i)
    pages.emplace_back(fmt::format("BT /F1 10 Tf 1 0 0 1 20 100 Tm (Page {}) Tj ET", i), "", 300, 200);
  const std::vector<std::uint8_t> bytes = test::to_bytes(test::make_pdf(pages));
  std::uint64_t id = test::open_bytes(*worker_, bytes);
  const std::vector<SearchHit> here = search(*worker_, id, 1, "Page 3", 40);
  ASSERT_EQ(here.size(), 11u);  // "Page 3" and "Page 30" to "Page 39"
  for (std::uint64_t p = 0; p < 40; ++p) mark_heavy(id, p);
  EXPECT_EQ(search(*worker_, id, 2, "Page 3", 40), here);
  // The window is woken for what the search finds, not once for each page it waits for
  // (a word on the last page alone: its matches are sent once, at the end).
  repaints_ = 0;
  EXPECT_EQ(search(*worker_, id, 3, "Page 40", 40).size(), 1u);
  EXPECT_LE(repaints_.load(), 6) << "woken for each page read there";
  // The codes are not kept: the page's reading (with its boxes) is read when asked for.
  EXPECT_TRUE(chars_now(id, 17).empty());
  for (std::uint64_t p : {0u, 17u, 39u})
    EXPECT_EQ(page_chars_text(*chars_later(id, p).recv()), fmt::format("Page {}", p + 1));
  test::close_doc(*worker_, id);

  // A page of more characters than an answer carries in its own frame: they come as an
  // in-memory file.
  std::string many = "BT /F1 1 Tf 1 TL 5 995 Td";
  for (int line = 0; line < 100; ++line) many += " (" + std::string(700, 'a') + ") '";
  many += " (zebra) ' ET";
  id = test::open_bytes(*worker_, test::to_bytes(test::make_pdf({test::PageSpec(many, "", 1400, 1000)})));
  const std::vector<SearchHit> far_here = search(*worker_, id, 1, "zebra", 1);
  ASSERT_EQ(far_here.size(), 1u);
  ASSERT_GT(far_here[0].start, 70000u);
  mark_heavy(id, 0);
  EXPECT_EQ(search(*worker_, id, 2, "zebra", 1), far_here);
  test::close_doc(*worker_, id);

  draw_process_set_program(NORVANE_TEST_CHILD);  // dies on its first request
  id = test::open_bytes(*worker_, bytes);
  for (std::uint64_t p = 0; p < 10; ++p) mark_heavy(id, p);
  const std::vector<SearchHit> hits = search(*worker_, id, 1, "Page 3", 40);
  ASSERT_EQ(hits.size(), 10u) << "the heavy page 3 reads as empty, the others as here";
  EXPECT_EQ(hits[0].page, 29u);
}

// A process kept ready is taken by the first document that needs one: it draws and reads
// that document's heavy page even when no other process could be started.
TEST_F(DrawProcess, AProcessKeptReadyIsTakenByTheFirstDocumentThatNeedsOne) {
  worker_keep_draw_process_ready(*worker_);
  ASSERT_TRUE(worker_call_sync(*worker_, [](Engine& e) { return e.draws->warmed(); }));
  draw_process_set_program("/nonexistent/norvane");  // no process can be started from now on
  const std::uint64_t id = test::open_bytes(*worker_, words_and_links());
  mark_heavy(id, 0);
  std::optional<std::vector<PageChar>> there = chars_later(id, 0).recv();
  ASSERT_TRUE(there);
  EXPECT_EQ(page_chars_text(*there), "Auflage garden\nsecond line");
  RenderRequest preview = kPreview;
  preview.doc_id = id;
  worker_replace_renders(*worker_, id, {preview});
  std::vector<RenderResult> got = answers(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].pixels.empty());
  EXPECT_FALSE(worker_call_sync(*worker_, [](Engine& e) { return e.draws->warmed(); })) << "none could replace it";
}

}  // namespace
}  // namespace norvane
