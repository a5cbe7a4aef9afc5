// Text recognition with the real engine: skipped where no recognition language is
// installed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app_state.h"
#include "export/ocr_pages.h"
#include "export/ocr_run.h"
#include "export/ocr_sync.h"
#include "export/ocr_thread.h"
#include "pdf/doc_calls.h"
#include "pdf/page_image.h"
#include "pdf_fixtures.h"
#include "samples/sample_jobs.h"
#include "test_support.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;

// Counts dark pixels of a page drawn at half scale, to show that recognition changes nothing
// visible. A pixel takes three bytes and only its first is compared with 100. A page that can't be
// drawn counts 0. The document must be open on the worker, because the result of engine_doc is
// dereferenced directly.
std::uint64_t dark_pixels_of(PdfWorker& worker, const DocFile& file, std::uint64_t page) {
  return worker_call_sync(worker, [id = file.id, page](Engine& engine) -> std::uint64_t {
    auto image = render_page_image(**engine_doc(engine, id), page, 0.5f);
    std::uint64_t n = 0;
    for (std::size_t i = 0; image && i < image->pixels.size(); i += 3) n += image->pixels[i] < 100;
    return n;
  });
}

// If the worker gives no characters the result is empty, the same as for a page without text.
std::string page_text_of(PdfWorker& worker, DocFile& file, std::uint64_t page) {
  PageCharsRef chars = worker_page_chars(worker, file, page);
  return chars ? page_chars_text(*chars) : std::string();
}

// pdftotext's text of one page (1-based) of a file.
std::string pdftotext_page(const fs::path& file, int page) {
  const fs::path out = file.string() + ".txt";
  // The same number after -f and -l limits the output to that one page.
  std::vector<std::string> args = {"pdftotext",          "-f",          std::to_string(page), "-l",
                                   std::to_string(page), file.string(), out.string()};
  // The marker contains none of the text searched for, so a failed run fails the check and is
  // named in its message.
  if (test::run_program(args) != 0) return "(pdftotext failed)";
  auto bytes = test::read_file(out);
  return std::string(bytes.begin(), bytes.end());
}

class OcrTesseract : public ::testing::Test {
 protected:
  // Skipping in SetUp keeps the test body from running at all.
  void SetUp() override {
    if (!ocr_language_available()) GTEST_SKIP() << "no recognition language installed";
  }
};

TEST_F(OcrTesseract, SampleReportScannedPageBecomesSearchableOnceAsOneUndoStep) {
  auto worker = test::spawn_worker();
  auto bytes = worker_call_sync(*worker, sample_report_job());
  ASSERT_TRUE(bytes) << bytes.error();
  DocFile file = test::open_doc(*worker, std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
  std::vector<std::uint64_t> all(file.page_count());
  for (std::uint64_t i = 0; i < all.size(); ++i) all[i] = i;
  std::vector<std::string> before;
  for (std::uint64_t p = 0; p < 3; ++p) before.push_back(page_text_of(*worker, file, p));
  // Pages count from 0 here: index 3 is the scanned page, and indexes 0 to 2 must keep the text
  // they had.
  const std::uint64_t dark_before = dark_pixels_of(*worker, file, 3);

  auto first = ocr_recognize_document(*worker, file, all);
  ASSERT_TRUE(first) << first.error();
  // All pages were offered and only one was given text, as a single undo step.
  EXPECT_EQ(*first, 1u);
  EXPECT_EQ(test::labels(file.undo), std::vector<std::string>{"Recognize Text"});
  for (std::uint64_t p = 0; p < 3; ++p) EXPECT_EQ(page_text_of(*worker, file, p), before[p]) << p;
  // The added text is invisible, so the drawing must have exactly as many dark pixels as before.
  EXPECT_EQ(dark_pixels_of(*worker, file, 3), dark_before);

  const fs::path saved = test::temp_folder("ocr-report") / "report.pdf";
  auto now = worker_save_bytes(*worker, file.id);
  ASSERT_TRUE(now);
  test::write_file(saved, *now);
  // pdftotext counts pages from 1, so 4 is index 3. Reading the saved file with another program
  // shows that the text layer is found outside this code too.
  EXPECT_NE(pdftotext_page(saved, 4).find("Minutes of the autumn meeting"), std::string::npos)
      << pdftotext_page(saved, 4);

  // The layer added by the first run now counts as page text, so no page is left to recognize and
  // no undo step is added.
  auto second = ocr_recognize_document(*worker, file, all);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, 0u);
  EXPECT_EQ(file.undo.size(), 1u);
}

// The command as the window runs it: one step a frame, never waiting.
struct Window {
  AppShared app;
  // Declared after app, so it is destroyed before the worker it was opened on.
  std::unique_ptr<Doc> doc;

  Window() {
    app.worker = test::spawn_worker();
    auto bytes = worker_call_sync(*app.worker, [folder = test::temp_folder("ocr-run")](Engine& engine) {
      return ocr_scan_sample(engine, folder / "scan.png");
    });
    doc = doc_new(test::open_doc(*app.worker, *bytes), PageLayout::Single, MadeInMemory{});
  }
  // Polls until the run is over (at most 60 s).
  void run_out() {
    for (int i = 0; i < 6000 && doc->ocr; ++i) {
      ocr_poll(app, *doc);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::string status() const { return doc->status ? doc->status->text : std::string(); }
};

TEST_F(OcrTesseract, CommandRecognisesInTheBackgroundAndRestartsTheSearch) {
  Window w;
  // The query is set before the run, so that the finished run has a search to restart.
  w.doc->view.search.query = "compost";
  ocr_start_recognize_text(w.app, *w.doc);
  ASSERT_TRUE(w.doc->ocr);
  EXPECT_EQ(w.status(), "Recognizing text…");
  // A second start changes only the status; the run already going carries on to its result.
  ocr_start_recognize_text(w.app, *w.doc);
  EXPECT_EQ(w.status(), "Text is being recognized.");
  w.run_out();
  EXPECT_EQ(w.status(), "Added a searchable text layer to 1 page.");
  EXPECT_EQ(test::labels(w.doc->file.undo), std::vector<std::string>{"Recognize Text"});
  // The restarted search may still be running or may already have its hits, so either is accepted.
  EXPECT_TRUE(w.doc->view.search.job || !w.doc->view.search.hits.empty());

  ocr_start_recognize_text(w.app, *w.doc);
  w.run_out();
  EXPECT_EQ(w.status(), "Every page already has text.");
}

TEST_F(OcrTesseract, AChangeDuringTheRunAddsNothingAndCancelKeepsTheDocument) {
  Window w;
  ocr_start_recognize_text(w.app, *w.doc);
  // A change lands while the page is in work: same page count, new edit version.
  for (int i = 0; i < 100 && !(w.doc->ocr && w.doc->ocr->recognition_reply); ++i) {
    // Polls until a page has been handed over and its reply is awaited, for at most 100 rounds or
    // about a second. The change must come after that point and before the reply is used.
    ocr_poll(w.app, *w.doc);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  worker_doc_info(*w.app.worker, w.doc->file);
  w.run_out();
  EXPECT_EQ(w.status(), "The pages changed while text was recognized. Try again.");
  // The recognised text is thrown away rather than put on pages that may no longer match it.
  EXPECT_TRUE(w.doc->file.undo.empty());

  ocr_start_recognize_text(w.app, *w.doc);
  ocr_poll(w.app, *w.doc);
  // Cancelling drops the run at once, with no further poll needed.
  ocr_cancel(*w.doc);
  EXPECT_FALSE(w.doc->ocr);
  EXPECT_EQ(w.status(), "Stopped recognizing text.");
  EXPECT_TRUE(w.doc->file.undo.empty());
}

}  // namespace
}  // namespace norvane
