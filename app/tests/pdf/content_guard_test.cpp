#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pdf/content_guard.h"
#include "pdf/doc.h"
#include "pdf_fixtures.h"
#include "samples/sample.h"
#include "test_support.h"
#include "tiny_pdf.h"

namespace norvane {
namespace {

// `times` copies of `text`.
std::string times(const std::string& text, int n) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// A one-page PDF whose page draws `content` with resources made by `resources` from
// the object numbers of `forms` (each a form XObject's content, drawn at full page).
std::string page_pdf(const std::string& content, const std::vector<std::string>& forms = {},
                     const std::function<std::string(const std::vector<int>&)>& resources = {}) {
  test::PdfBuilder b;
  const int catalog = b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  const int page = b.reserve();
  const int stream = b.add_stream("", content);
  std::vector<int> numbers;
  for (const std::string& form : forms)
    numbers.push_back(b.add_stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /ExtGState << /H << /ca 0.5 >> >> >>", form));
  b.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(stream) +
                  " 0 R /Resources << " + (resources ? resources(numbers) : std::string()) + " >> >>");
  return b.finish(catalog);
}

std::string form_named(const std::vector<int>& n) { return "/XObject << /F " + std::to_string(n.at(0)) + " 0 R >>"; }

// Whether each page of the document is heavy, as the PDF thread answers it.
std::vector<bool> heavy_pages(PdfWorker& worker, std::vector<std::uint8_t> bytes) {
  const std::uint64_t id = test::open_bytes(worker, std::move(bytes));
  std::vector<bool> heavy = worker_call_sync(worker, [id](Engine& e) {
    std::vector<bool> out;
    const OpenDoc& doc = **engine_doc(e, id);
    for (std::uint64_t i = 0; i < pdfium_page_count(*doc.pdfium, doc.doc); ++i)
      out.push_back(engine_page_heavy(doc, i));
    return out;
  });
  test::close_doc(worker, id);
  return heavy;
}

// Pages that would hold the PDF thread in one call (a long load, a form of thousands of
// full-page fills that drawing can't pause inside, tens of thousands of forms) are
// heavy; text pages, the sample report and pages within the bounds' reach are not, nor
// is a page that is not drawn at all.
TEST(ContentGuard, HeavyPagesAreToldApartFromOrdinaryOnes) {
  auto w = test::spawn_worker();
  struct Case {
    const char* what;
    std::string pdf;
    bool heavy;
  };
  const std::string line =
      "BT /F1 10 Tf 72 700 Td (The quick brown fox jumps over the lazy dog, again and again.) Tj ET\n";
  const std::vector<Case> cases = {
      {"a dense page of text", test::make_pdf({test::PageSpec{times(line, 300)}}), false},
      {"a form of a hundred fills", page_pdf("/F Do", {"/H gs " + times("0 0 612 792 re f ", 100)}, form_named), false},
      {"400,000 short strokes", page_pdf(times("0 0 m 1 1 l S\n", 400000)), true},
      {"a form of 4,000 half-transparent full-page fills",
       page_pdf("/F Do", {"/H gs " + times("0 0 612 792 re f ", 4000)}, form_named), true},
      {"30,000 symbols drawn as forms",
       page_pdf(times("q 1 0 0 1 5 5 cm /F Do Q\n", 30000), {"0 0 m 4 0 l 2 3 l h f"}, form_named), true},
      {"a form that draws itself (not drawn at all)", page_pdf("/F Do", {"/F Do"}, form_named), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(heavy_pages(*w, test::to_bytes(c.pdf)), std::vector<bool>{c.heavy});
  }
  auto report = worker_call_sync(*w, [](Engine& e) { return sample_report_pdf(e.pdfium); });
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(heavy_pages(*w, std::move(*report)), std::vector<bool>(5, false));
  auto chapters = sample_chapters_pdf(3);
  ASSERT_TRUE(chapters) << chapters.error();
  EXPECT_EQ(heavy_pages(*w, std::move(*chapters)), std::vector<bool>(3, false));
}

// A page the view gave up as too slow is a stand-in for the view for a while, but what
// prints or copies it and what reads it still load it: the verdict was the view's.
TEST(ContentGuard, APageGivenUpAsTooSlowIsHeldBackForAWhileAndItsContentStillFits) {
  auto w = test::spawn_worker();
  const std::uint64_t id =
      test::open_bytes(*w, test::tiny_doc({{612, 792, "0 0 m 1 1 l S"}, {612, 792, "0 0 m 1 1 l S"}}));
  struct Seen {
    bool fits = false, content_fits = false, loads = false, held_back = false;
    std::string reason;
  };
  const Seen seen = worker_call_sync(*w, [id](Engine& e) {
    const OpenDoc& doc = **engine_doc(e, id);
    content_guard_page_too_slow(doc, 1);
    Seen s;
    s.fits = engine_page_fits(doc, 1);
    s.content_fits = engine_page_content_fits(doc, 1);
    s.reason = std::string(engine_page_unfit_reason(doc, 1));
    s.held_back = engine_page_held_back(doc, 1).has_value();
    FPDF_PAGE page = engine_load_page(doc, 1);
    s.loads = page != nullptr;
    if (page) e.pdfium.FPDF_ClosePage(page);
    return s;
  });
  test::close_doc(*w, id);
  EXPECT_FALSE(seen.fits);
  EXPECT_EQ(seen.reason, kPageTooSlowReason);
  EXPECT_TRUE(seen.content_fits);
  EXPECT_TRUE(seen.held_back);
  EXPECT_FALSE(seen.loads);
}

}  // namespace
}  // namespace norvane
