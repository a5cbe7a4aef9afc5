/*
 * Checks that the page objects job hands back a parsed document matching what the engine holds at
 * that moment. Each test opens a small generated PDF in a worker and asks for the parse; where one
 * comes back, the core's scanner runs over its first page and the test compares the text and image
 * found there with the content stream. The other cases are a document replaced after opening and
 * one already closed.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "content.h"
#include "content_scanner.h"
#include "pdf/doc_calls.h"
#include "pdf/engine.h"
#include "pdf/page_objects.h"
#include "pdf/worker.h"
#include "pdf_fixtures.h"
#include "test_support.h"

namespace norvane {
namespace {

using test::Bytes;
using test::PageSpec;

// Operations 0-4 show a text, 5-8 draw the image Im1 50 × 40 points large at (20, 30).
Bytes text_and_image_pdf(const std::string& text) {
  // The text goes into a PDF literal string as it is, so it must not hold backslashes or
  // unbalanced parentheses.
  return test::to_bytes(test::make_pdf(
      {PageSpec(fmt::format("BT /F1 12 Tf 10 150 Td ({}) Tj ET q 50 0 0 40 20 30 cm /Im1 Do Q", text))}));
}

// Runs the job on the worker and waits for it. A closed document comes back as an error message,
// not as an empty parse.
Expected<core::Document> page_objects(PdfWorker& w, std::uint64_t id) {
  return worker_call_sync(w, [id](Engine& e) { return page_objects_job(e, id); });
}

// What the core's scanner reports for a page of the parsed document, from the
// identity matrix with the page's own resources.
core::ScanResult scan_page(core::Document& doc, std::size_t index) {
  // The scan context below points at this QPDF, so the document has to live through the scan.
  QPDF& pdf = *doc.pdf;
  auto page = core::page_id_by_index(pdf, index);
  // A helper that returns a value can't use ASSERT macros, so failures are thrown and the test
  // framework reports them as a failed test.
  if (!page) throw std::runtime_error(page.error().message);
  auto operations = core::page_content_operations(pdf, page.value());
  if (!operations) throw std::runtime_error(operations.error().message);
  core::ScanContext context{core::page_resources(pdf, page.value()), &pdf, {}};
  return core::scan_content(operations.value(), context, core::Matrix{});
}

// Joins the bytes behind the glyphs. They are compared directly with the text because the samples
// use plain ASCII.
std::string run_text(const core::TextRun& run) {
  std::string out;
  for (const core::GlyphBox& g : run.glyphs) out += g.bytes;
  return out;
}

TEST(PageObjectsJob, ParsedPageListsItsTextAndImage) {
  auto w = test::spawn_worker();
  DocFile f = test::open_doc(*w, text_and_image_pdf("Hello"));
  auto doc = page_objects(*w, f.id);
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(doc->pdf->getAllPages().size(), 1u);

  core::ScanResult scan = scan_page(*doc, 0);
  ASSERT_EQ(scan.runs.size(), 1u);
  const core::TextRun& run = scan.runs[0];
  EXPECT_EQ(run_text(run), "Hello");
  EXPECT_EQ(run.font_name, std::optional<std::string>("F1"));
  // Counting from 0: BT, Tf, Td, then Tj is 3; after ET, q and cm, the image's Do is 7.
  EXPECT_EQ(run.op_index, 3u);
  EXPECT_DOUBLE_EQ(run.size, 12);
  EXPECT_EQ(run.origin, (core::Point{10, 150}));
  EXPECT_TRUE(run.reliable);

  ASSERT_EQ(scan.images.size(), 1u);
  const core::ImageDraw& image = scan.images[0];
  EXPECT_EQ(image.name, "Im1");
  EXPECT_EQ(image.op_index, 7u);
  EXPECT_FALSE(image.is_inline);
  EXPECT_EQ(image.ctm, (core::Matrix{50, 0, 0, 40, 20, 30}));
  // An image fills the unit square, which the matrix maps to 20 to 20 + 50 = 70 across and 30 to
  // 30 + 40 = 70 up.
  EXPECT_EQ(image.bbox, (core::Box{20, 30, 70, 70}));
  EXPECT_TRUE(scan.forms.empty());
  EXPECT_TRUE(scan.paths.empty());
}

// The parse is of the document as the engine holds it now, not as a file has it,
// and taking it leaves the engine's document as it was.
TEST(PageObjectsJob, FollowsTheCurrentBytesAndChangesNothing) {
  auto w = test::spawn_worker();
  DocFile f = test::open_doc(*w, text_and_image_pdf("Before"));
  // The replacement exists only in the engine, so reading "After" below shows that the parse used
  // the current bytes.
  ASSERT_TRUE(worker_replace_bytes(*w, f, "Edit", text_and_image_pdf("After")).has_value());

  // Saved on both sides of the parse, so a difference in size would point to the parse and not to
  // the replacement.
  auto saved_before = worker_save_bytes(*w, f.id);
  ASSERT_TRUE(saved_before.has_value());
  auto doc = page_objects(*w, f.id);
  ASSERT_TRUE(doc.has_value()) << doc.error();
  core::ScanResult scan = scan_page(*doc, 0);
  ASSERT_EQ(scan.runs.size(), 1u);
  EXPECT_EQ(run_text(scan.runs[0]), "After");

  auto saved_after = worker_save_bytes(*w, f.id);
  ASSERT_TRUE(saved_after.has_value());
  EXPECT_EQ(saved_after->size(), saved_before->size());
  EXPECT_EQ(f.version, 2u);
}

TEST(PageObjectsJob, ClosedDocumentAnswersThatItIsClosed) {
  auto w = test::spawn_worker();
  DocFile f = test::open_doc(*w, text_and_image_pdf("Gone"));
  // The id is kept and used again after the close, to get the answer for a document that is gone.
  worker_close(*w, f.id);
  auto doc = page_objects(*w, f.id);
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error(), "The document is closed.");
}

}  // namespace
}  // namespace norvane
