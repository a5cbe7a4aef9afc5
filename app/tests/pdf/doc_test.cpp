/*
 * Checks how PDFs load, save and report their pages, outline, title and characters, against small
 * PDFs built in memory for each test. Document tests share one worker: a test builds the bytes on
 * its own thread, the worker opens them and reads them on the PDF thread, and plain values come
 * back to be compared. No open document outlives the call that loaded it, so tests depend on each
 * other only through that worker. Many tests are tables of cases, with a trace naming the case
 * that failed. The two text conversions at the end need no PDF and run without the worker.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdf/doc.h"
#include "pdf/engine.h"
#include "pdf/worker.h"
#include "pdf_fixtures.h"
#include "test_support.h"

namespace norvane {
// GoogleTest finds this by argument-dependent lookup, so it must stay outside the unnamed
// namespace below, which that lookup would not search. A failed outline comparison then prints
// entries such as {page 2, "Chapter a", depth 1}, where the page counts from zero.
void PrintTo(const OutlineItem& i, std::ostream* os) {
  *os << "{" << (i.has_page ? "page " + std::to_string(i.page) : std::string("no page")) << ", \"" << i.title
      << "\", depth " << i.depth << "}";
}

namespace {

using test::Bytes;
using test::PageSpec;
using test::PdfBuilder;

// Loads the PDF privately on the PDF thread and hands it to `f` there.
template <class F>
auto with_doc(PdfWorker& w, const std::string& pdf, F f, std::optional<std::string> password = std::nullopt) {
  // The lambda may capture by reference because the call waits for its result, so `pdf`,
  // `password` and `f` outlive it. `doc` is local to the lambda and goes out of scope on the PDF
  // thread once `f` has returned; `f` must therefore return a value of its own and nothing that
  // points into the document. A failed load throws, since there would be no document to give to
  // `f`.
  return worker_call_sync(w, [&](Engine& e) {
    auto doc = engine_load_bytes(e.pdfium, test::to_bytes(pdf), password);
    if (!doc) throw std::runtime_error("load failed: " + doc.error());
    return f(e, **doc);
  });
}

DocInfo survey(PdfWorker& w, const std::string& pdf) {
  return with_doc(w, pdf, [](Engine&, OpenDoc& d) { return engine_doc_info(d); });
}

// `page` counts from zero and is 64 bits wide, so tests can also ask for pages far outside the
// document.
std::vector<PageChar> chars_of(PdfWorker& w, const std::string& pdf, std::uint64_t page = 0) {
  return with_doc(w, pdf, [page](Engine&, OpenDoc& d) { return page_chars(d, page); });
}

// Holds one worker for the whole suite instead of starting one per test. The static pointer owns
// it: setup takes it out of its smart pointer with `release()`, and teardown has to delete it.
// `w()` is valid only between those two calls.
class DocTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { worker_ = test::spawn_worker().release(); }
  static void TearDownTestSuite() {
    delete worker_;
    worker_ = nullptr;
  }
  static PdfWorker& w() { return *worker_; }
  static PdfWorker* worker_;
};
PdfWorker* DocTest::worker_ = nullptr;

// --- Loading and saving ------------------------------------------------------

TEST_F(DocTest, LoadTellsPasswordFailuresFromDamagedFiles) {
  // The cases that load all hold this two-page document, encrypted or plain, which is why one page
  // count of 2 serves for them all.
  Bytes plain = test::to_bytes(test::blank_pdf(2));
  Bytes locked = test::qpdf_encrypt(plain, "u", "o");
  const std::string not_pdf = kNotAPdf;
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<std::string> password;
    std::optional<std::string> error;  // none: it loads
  };
  // The expected errors must match exactly. The file cut short keeps the first third of its bytes:
  // its beginning is intact but its end, where a PDF reader looks for the cross-reference data, is
  // gone, so it counts as damaged and not as some other kind of file. The picture case begins with
  // the PNG signature and gets its own message. A password given for an unprotected file does no
  // harm.
  std::vector<Case> cases = {
      {"protected, no password", locked, std::nullopt, "password"},
      {"protected, wrong password", locked, "x", "password"},
      {"protected, user password", locked, "u", std::nullopt},
      {"protected, owner password", locked, "o", std::nullopt},
      {"plain, any password", plain, "whatever", std::nullopt},
      {"not a PDF", test::to_bytes("hello, world"), std::nullopt, not_pdf},
      {"empty", Bytes{}, std::nullopt, not_pdf},
      {"cut short", Bytes(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(plain.size() / 3)), std::nullopt,
       std::string(kDamagedPdf)},
      {"a picture named .pdf", test::to_bytes("\x89PNG\r\n\x1a\n rest of a picture"), std::nullopt,
       std::string(kPictureNotPdf)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty result means the file loaded, matching the convention of `Case::error`. Inside this
    // lambda only EXPECT checks work: ASSERT returns without a value, which a function with a
    // result does not allow.
    auto outcome = worker_call_sync(w(), [&](Engine& e) -> std::optional<std::string> {
      auto doc = engine_load_bytes(e.pdfium, c.bytes, c.password);
      if (!doc) return doc.error();
      EXPECT_EQ(e.pdfium.FPDF_GetPageCount((*doc)->doc), 2);
      return std::nullopt;
    });
    EXPECT_EQ(outcome, c.error);
  }
}

TEST_F(DocTest, SavedCopyOfProtectedFileOpensWithoutPassword) {
  Bytes locked = test::qpdf_encrypt(test::to_bytes(test::blank_pdf(3)), "u", "o");
  // The first document is opened with the user password, saved to bytes, and those bytes are
  // opened again with none. The second load succeeds only if saving dropped the encryption, and
  // the page count shows that the content came along.
  auto pages = worker_call_sync(w(), [&](Engine& e) {
    auto doc = engine_load_bytes(e.pdfium, locked, std::string("u"));
    if (!doc) throw std::runtime_error(doc.error());
    auto saved = engine_save_bytes(**doc);
    if (!saved) throw std::runtime_error(saved.error());
    auto again = engine_load_bytes(e.pdfium, std::move(*saved), std::nullopt);
    if (!again) throw std::runtime_error(again.error());
    return e.pdfium.FPDF_GetPageCount((*again)->doc);
  });
  EXPECT_EQ(pages, 3);
}

// A page with three text fields and two links, and the form that holds the fields.
std::string form_pdf() {
  // Object numbers are reserved before any body is written because the objects refer to each other
  // in a circle: the fields name their page, the page names its tree and its annotations, and the
  // tree names the page.
  PdfBuilder b;
  int root = b.reserve();
  int tree = b.reserve();
  int page = b.reserve();
  std::string annots, fields;
  // Each object is a form field and its widget annotation in one, so its reference goes into both
  // lists. The links below go into `annots` alone, giving the page five annotations but the form
  // three fields. The boxes are stacked without touching: y runs 10 to 30, 40 to 60 and 70 to 90.
  for (int i = 0; i < 3; ++i) {
    int f = b.add(fmt::format("<< /Type /Annot /Subtype /Widget /FT /Tx /T (field{}) /Rect [10 {} 90 {}] /P {} 0 R >>",
                              i, 10 + 30 * i, 30 + 30 * i, page));
    annots += fmt::format("{} 0 R ", f);
    fields += fmt::format("{} 0 R ", f);
  }
  for (int i = 0; i < 2; ++i) {
    int l = b.add(fmt::format(
        "<< /Type /Annot /Subtype /Link /Rect [100 {} 150 {}] /A << /S /URI /URI (https://example.org/) >> >>",
        10 + 30 * i, 30 + 30 * i));
    annots += fmt::format("{} 0 R ", l);
  }
  b.set(page, fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 200 200] /Annots [{}] >>", tree, annots));
  b.set(tree, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 >>", page));
  b.set(root, fmt::format("<< /Type /Catalog /Pages {} 0 R /AcroForm << /Fields [{}] >> >>", tree, fields));
  return b.finish(root);
}

TEST_F(DocTest, FormEnvironmentOnlyForDocumentsWithAForm) {
  // The form handle and its info structure must be present or absent together; the result then
  // tells which of the two it was.
  auto has_form = [&](const std::string& pdf) {
    return with_doc(w(), pdf, [](Engine&, OpenDoc& d) {
      EXPECT_EQ(d.form != nullptr, d.form_info != nullptr);
      if (d.form_info) {
        EXPECT_EQ(d.form_info->version, 2);
      }
      return d.form != nullptr;
    });
  };
  EXPECT_TRUE(has_form(form_pdf()));
  EXPECT_FALSE(has_form(test::blank_pdf(1)));
}

// --- The survey --------------------------------------------------------------

TEST_F(DocTest, PageBoxesAndRotation) {
  struct Case {
    const char* extra;
    float x0, y0, x1, y1;
    std::uint16_t rotation;
  };
  // The corners are expected before rotation, so turning the page by 90 degrees leaves the box
  // alone and changes only the angle. Angles are brought into 0 to 270: -90 becomes 270. Corners
  // given in the wrong order are sorted, so [110 170 10 20] reads as 10, 20, 110, 170. In the
  // narrow cases the box starts at 0, 0 instead of the crop corner, and its width stays 0.5 even
  // at 270 degrees, so a size taken from the turned page has to be swapped back.
  const Case cases[] = {
      {"", 0, 0, 200, 200, 0},
      {"/Rotate 90", 0, 0, 200, 200, 90},
      {"/Rotate 180", 0, 0, 200, 200, 180},
      {"/Rotate 270", 0, 0, 200, 200, 270},
      {"/Rotate -90", 0, 0, 200, 200, 270},
      {"/CropBox [10 20 110 170]", 10, 20, 110, 170, 0},
      {"/CropBox [110 170 10 20]", 10, 20, 110, 170, 0},
      // A box less than a point wide gives way to the page size.
      {"/CropBox [10 0 10.5 200]", 0, 0, 0.5f, 200, 0},
      {"/CropBox [10 0 10.5 200] /Rotate 270", 0, 0, 0.5f, 200, 270},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    DocInfo info = survey(w(), test::make_pdf({PageSpec("", c.extra)}));
    ASSERT_EQ(info.pages.size(), 1u);
    const PageInfo& p = info.pages[0];
    EXPECT_FLOAT_EQ(p.x0, c.x0);
    EXPECT_FLOAT_EQ(p.y0, c.y0);
    EXPECT_FLOAT_EQ(p.x1, c.x1);
    EXPECT_FLOAT_EQ(p.y1, c.y1);
    EXPECT_EQ(p.rotation, c.rotation);
  }
}

// Boxes from damaged files: whatever the file says, every page has a finite size above
// zero and within any paper, read from the page list or from the loaded page, so that
// nothing that lays out, zooms, draws or places divides by it.
TEST_F(DocTest, DamagedBoxesGiveUsableSizes) {
  // Sixty nines are about 1e60, far above the largest float, about 3.4e38, so reading the number
  // straight into a float would overflow.
  const std::string huge(60, '9');
  const std::string cases[] = {
      "/MediaBox [0 0 0 0]",
      "/MediaBox [0 0 -612 -792]",
      "/MediaBox [0 0 nan nan]",
      "/MediaBox [0 0 " + huge + " 792]",
      "/MediaBox [0 0 612 " + huge + "] /Rotate 90",
      "/MediaBox [-" + huge + " 0 612 792]",
      "/MediaBox [0 0 612 792] /CropBox [0 0 0 0]",
      "/MediaBox [0 0 612 792] /CropBox [0 0 " + huge + " " + huge + "]",
      "/MediaBox [0 0 1e39 1e39]",
  };
  auto usable = [](const PageInfo& p) {
    for (float v : {p.x0, p.y0, p.x1, p.y1})
      if (!std::isfinite(v)) return false;
    return p.x1 - p.x0 > 0 && p.y1 - p.y0 > 0 && p.x1 - p.x0 <= 200000 && p.y1 - p.y0 <= 200000;
  };
  for (const std::string& extra : cases) {
    SCOPED_TRACE(extra);
    const std::string pdf = test::make_pdf({PageSpec("0 g 10 10 50 50 re f", extra)});
    const DocInfo surveyed = survey(w(), pdf);
    ASSERT_EQ(surveyed.pages.size(), 1u);
    EXPECT_TRUE(usable(surveyed.pages[0]));
    // The same file goes through three routes: the full survey, the list made without surveying,
    // and the survey of a single page that starts from the listed entry. Each has to give a usable
    // size by itself, as a caller may lay out pages from any of them.
    const DocInfo listed = with_doc(w(), pdf, [](Engine&, OpenDoc& d) { return engine_doc_info_unsurveyed(d, 1); });
    ASSERT_EQ(listed.pages.size(), 1u);
    EXPECT_TRUE(usable(listed.pages[0]));
    const PageInfo one =
        with_doc(w(), pdf, [&](Engine&, OpenDoc& d) { return engine_survey_page(d, 0, listed.pages[0]); });
    EXPECT_TRUE(usable(one));
  }
}

TEST_F(DocTest, WidgetsAreCountedButNotOtherAnnotations) {
  // The form page carries three widgets and two links, so a count of all annotations would give 5
  // here.
  DocInfo info = survey(w(), form_pdf());
  ASSERT_EQ(info.pages.size(), 1u);
  EXPECT_EQ(info.pages[0].widgets, 3u);
  EXPECT_EQ(survey(w(), test::blank_pdf(1)).pages[0].widgets, 0u);
}

TEST_F(DocTest, ScannedPageNeedsNoTextAndAnImageOverSixtyPercent) {
  const char* text = "BT /F1 12 Tf 10 10 Td (x) Tj ET ";
  struct Case {
    const char* name;
    std::string content;
    bool scanned;
  };
  // The page is 100 by 100 and an image fills the unit square, so the matrix gives its share
  // directly: 61 by 100 is 6,100 of 10,000, or 61 %. The limit itself does not count as scanned.
  // Images are judged one by one: two of 40 % cover 80 % together and still do not qualify. The
  // turned image has sides of 60, as 42.4264 squared twice is 3,600, and it qualifies only through
  // the box of its corners, about 84.85 on each side.
  const Case cases[] = {
      {"image over 61 %", "q 61 0 0 100 0 0 cm /Im1 Do Q", true},
      {"image over exactly 60 %", "q 60 0 0 100 0 0 cm /Im1 Do Q", false},
      {"one character and a full-page image", std::string(text) + "q 100 0 0 100 0 0 cm /Im1 Do Q", false},
      {"nothing on the page", "", false},
      {"two images of 40 % each", "q 40 0 0 100 0 0 cm /Im1 Do Q q 40 0 0 100 60 0 cm /Im1 Do Q", false},
      {"a path first, then the large image", "0 0 10 10 re f q 100 0 0 100 0 0 cm /Im1 Do Q", true},
      // Turned by 45 degrees: the image covers 36 %, the box of its corners 72 %.
      {"turned image", "q 42.4264 42.4264 -42.4264 42.4264 50 0 cm /Im1 Do Q", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocInfo info = survey(w(), test::make_pdf({PageSpec(c.content, "", 100, 100)}));
    ASSERT_EQ(info.pages.size(), 1u);
    EXPECT_EQ(info.pages[0].scanned, c.scanned);
  }
}

// A page tree that promises `count` pages while the kids list holds `kids`; the kid
// "missing" refers to an object that does not exist.
std::string broken_tree_pdf(const std::vector<std::string>& kids, int count) {
  PdfBuilder b;
  int root = b.reserve();
  int tree = b.reserve();
  std::string list;
  for (const std::string& k : kids) {
    if (k == "missing") {
      list += "999 0 R ";
      continue;
    }
    // The kid's text serves as both width and height, so "300" makes a page of 300 by 300 that can
    // be recognised by its width in the survey.
    int page = b.add(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 {} {}] >>", tree, k, k));
    list += fmt::format("{} 0 R ", page);
  }
  b.set(tree, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", list, count));
  b.set(root, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", tree));
  return b.finish(root);
}

TEST_F(DocTest, PageThatWillNotLoadKeepsItsEntry) {
  struct Case {
    const char* name;
    std::vector<std::string> kids;
    int count;
    std::vector<float> widths;  // of the surveyed pages
  };
  // The survey has as many entries as the tree's count promises, so page numbers stay aligned with
  // the file. A page that cannot be loaded takes the size of the entry before it: the missing
  // second page gets 100, and the third of a tree with only two kids gets 200. With no entry
  // before it, the width is 612, that of US Letter.
  const Case cases[] = {
      {"broken page in the middle", {"100", "missing", "300"}, 3, {100, 100, 300}},
      {"broken first page", {"missing", "100"}, 2, {612, 100}},
      {"page tree shorter than its count", {"100", "200"}, 3, {100, 200, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocInfo info = survey(w(), broken_tree_pdf(c.kids, c.count));
    ASSERT_EQ(info.pages.size(), c.widths.size());
    for (std::size_t i = 0; i < c.widths.size(); ++i) {
      EXPECT_FLOAT_EQ(info.pages[i].x1 - info.pages[i].x0, c.widths[i]) << "page " << i;
      EXPECT_GT(info.pages[i].y1 - info.pages[i].y0, 0.0f) << "page " << i;
    }
  }
}

// --- Outline -----------------------------------------------------------------

struct OutlineNode {
  std::string title;   // PDF string syntax, with its delimiters
  std::string target;  // extra entries: /Dest or /A
  std::vector<OutlineNode> kids;
};

// Writes the nodes as one sibling list under `parent`; answers (first, last).
std::pair<int, int> write_outline(PdfBuilder& b, int parent, const std::vector<OutlineNode>& nodes,
                                  const std::vector<int>& pages) {
  // All siblings get their numbers first, because an entry names the one after it before that one
  // is written. `nodes` must not be empty, as the function ends by reading the first and last
  // number; the recursion below checks for this, and callers have to do the same.
  std::vector<int> ids;
  for (std::size_t i = 0; i < nodes.size(); ++i) ids.push_back(b.reserve());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const OutlineNode& n = nodes[i];
    std::string body = fmt::format("<< /Title {} /Parent {} 0 R ", n.title, parent);
    if (i > 0) body += fmt::format("/Prev {} 0 R ", ids[i - 1]);
    if (i + 1 < nodes.size()) body += fmt::format("/Next {} 0 R ", ids[i + 1]);
    if (!n.kids.empty()) {
      auto [first, last] = write_outline(b, ids[i], n.kids, pages);
      body += fmt::format("/First {} 0 R /Last {} 0 R /Count {} ", first, last, n.kids.size());
    }
    // Targets are written before the page objects have numbers, so "@page2" stands for the third
    // page and becomes a reference such as "7 0 R" here. Only the first occurrence of a key is
    // replaced, and the plain text search relies on page indexes of one digit, which the three
    // pages of `outline_pdf` keep to.
    std::string target = n.target;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      std::string key = fmt::format("@page{}", p);
      if (auto at = target.find(key); at != std::string::npos) {
        target.replace(at, key.size(), fmt::format("{} 0 R", pages[p]));
      }
    }
    b.set(ids[i], body + target + " >>");
  }
  return {ids.front(), ids.back()};
}

std::string outline_pdf(const std::vector<OutlineNode>& top) {
  // The text this callback returns is what ties the outline to the catalog; without it the entries
  // would be in the file but unreachable.
  return test::make_pdf({PageSpec(), PageSpec(), PageSpec()}, [&](PdfBuilder& b, const std::vector<int>& pages) {
    int outlines = b.reserve();
    auto [first, last] = write_outline(b, outlines, top, pages);
    b.set(outlines, fmt::format("<< /Type /Outlines /First {} 0 R /Last {} 0 R >>", first, last));
    return fmt::format("/Outlines {} 0 R", outlines);
  });
}

std::vector<std::string> titles(const std::vector<OutlineItem>& items) {
  std::vector<std::string> out;
  for (auto& i : items) out.push_back(i.title);
  return out;
}

TEST_F(DocTest, OutlineEntriesTheirTargetsAndTitles) {
  std::vector<OutlineNode> top = {
      {"(Intro)", "/Dest [@page0 /Fit]", {{"(Chapter a)", "/Dest [@page2 /XYZ 0 100 0]", {}}}},
      {"<FEFF004E00E9>", "/A << /S /GoTo /D [@page1 /Fit] >>", {}},
      {"(Web)", "/A << /S /URI /URI (https://example.org/) >>", {}},
      {"()", "", {}},  // no target, no title
  };
  DocInfo info = survey(w(), outline_pdf(top));
  // The tree comes out flat, each parent directly before its children, with the depth as the only
  // trace of nesting. A direct destination and a GoTo action both give a page, counted from zero.
  // The web link and the bare entry are kept without a page, with the number left at 0. The title
  // in hex is UTF-16 with a byte order mark: 004E is N and 00E9 is é.
  std::vector<OutlineItem> want = {
      {true, 0, "Intro", 0}, {true, 2, "Chapter a", 1}, {true, 1, "Né", 0}, {false, 0, "Web", 0}, {false, 0, "", 0},
  };
  EXPECT_EQ(info.outline, want);
}

// 5,000 bookmarks, the first naming a destination on page 2 and the others names
// missing from a flat array of 200,000 names: PDFium compares a missing name with
// every name before its place, and looked up for each bookmark they held the PDF thread
// for some half a minute. The look-ups stop within their time: every bookmark is listed
// with its title, the first with its page.
TEST_F(DocTest, OutlineLookUpsOfNamesStopWithinTheirTime) {
  const int names = 200000, entries = 5000;
  std::string pdf = test::make_pdf({PageSpec(), PageSpec()}, [&](PdfBuilder& b, const std::vector<int>& pages) {
    int outlines = b.reserve();
    std::vector<int> ids;
    for (int i = 0; i < entries; ++i) ids.push_back(b.reserve());
    for (int i = 0; i < entries; ++i) {
      // The entries spread their names over the array in steps of 200,000 / 5,000 = 40. Entry 0
      // asks for n0000000, which exists; entry 1 asks for n0000040x, which would sort just after
      // n0000040 and is missing. On average a miss has about 100,000 names before its place, some
      // 500 million comparisons over all entries. The padding to seven digits keeps the names in
      // sorted order.
      std::string body = fmt::format("<< /Title (Entry {}) /Parent {} 0 R /Dest (n{:07}{}) ", i + 1, outlines,
                                     i * (names / entries), i ? "x" : "");
      if (i > 0) body += fmt::format("/Prev {} 0 R ", ids[i - 1]);
      if (i + 1 < entries) body += fmt::format("/Next {} 0 R ", ids[i + 1]);
      b.set(ids[i], body + ">>");
    }
    b.set(outlines, fmt::format("<< /Type /Outlines /First {} 0 R /Last {} 0 R >>", ids.front(), ids.back()));
    std::string flat = "<< /Names [";
    for (int i = 0; i < names; ++i) flat += fmt::format("(n{:07}) [{} 0 R /Fit] ", i, pages[1]);
    int tree = b.add(flat + "] >>");
    return fmt::format("/Outlines {} 0 R /Names << /Dests {} 0 R >>", outlines, tree);
  });
  DocInfo info = survey(w(), pdf);
  ASSERT_EQ(info.outline.size(), static_cast<std::size_t>(entries));
  EXPECT_EQ(info.outline.front(), (OutlineItem{true, 1, "Entry 1", 0}));
  EXPECT_EQ(info.outline.back().title, "Entry 5000");
}

TEST_F(DocTest, OutlineStopsBelowDepthTwelve) {
  // 14 levels, each entry the only child of the one before.
  OutlineNode deepest{"(L13)", "", {}};
  // Builds the chain from the inside out: each pass copies the chain so far into the kids of a new
  // node before that node replaces it. It ends with L0 on the outside and L13 at depth 13.
  for (int level = 12; level >= 0; --level) {
    deepest = OutlineNode{fmt::format("(L{})", level), "", {deepest}};
  }
  DocInfo info = survey(w(), outline_pdf({deepest}));
  // Depths 0 to 12 are listed, thirteen entries in all; L13 is left out, and its parent L12 still
  // appears.
  ASSERT_EQ(info.outline.size(), 13u);
  for (std::uint64_t i = 0; i < 13; ++i) {
    EXPECT_EQ(info.outline[i].depth, i);
    EXPECT_EQ(info.outline[i].title, fmt::format("L{}", i));
  }
}

TEST_F(DocTest, OutlineLoopsAreWalkedOnce) {
  struct Case {
    const char* name;
    // Object bodies after the catalog (object 1) and the outline root (object 2);
    // the items are objects 3, 4, 5.
    std::string first;
    std::vector<std::string> items;
    std::vector<std::string> titles;
  };
  // Looping back to the middle matters because a walk that only watched for the first sibling
  // would go round B and C forever. In the last case the loop lies one level down, so entries seen
  // have to be remembered there too. The third object of that case is never referred to and only
  // keeps the number 5 in use.
  const Case cases[] = {
      {"siblings loop back to the first",
       "3",
       {"<< /Title (A) /Next 4 0 R >>", "<< /Title (B) /Next 5 0 R >>", "<< /Title (C) /Next 3 0 R >>"},
       {"A", "B", "C"}},
      {"siblings loop back to the middle",
       "3",
       {"<< /Title (A) /Next 4 0 R >>", "<< /Title (B) /Next 5 0 R >>", "<< /Title (C) /Next 4 0 R >>"},
       {"A", "B", "C"}},
      {"a child that is its own next sibling",
       "3",
       {"<< /Title (A) /First 4 0 R >>", "<< /Title (B) /Next 4 0 R >>", "<< /Title (unused) >>"},
       {"A", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    int root = b.reserve();
    int outlines = b.reserve();
    // The items must be added right after the two reserved objects, since the case texts refer to
    // them by the fixed numbers 3 to 5.
    for (const std::string& item : c.items) b.add(item);
    int tree = b.reserve();
    int page = b.add(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 100 100] >>", tree));
    b.set(tree, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 >>", page));
    b.set(outlines, fmt::format("<< /Type /Outlines /First {} 0 R >>", c.first));
    b.set(root, fmt::format("<< /Type /Catalog /Pages {} 0 R /Outlines {} 0 R >>", tree, outlines));
    DocInfo info = survey(w(), b.finish(root));
    EXPECT_EQ(titles(info.outline), c.titles);
  }
}

TEST_F(DocTest, OutlineStopsAtAboutFiveThousandItems) {
  // 6000 top-level entries.
  PdfBuilder b;
  int root = b.reserve();
  int outlines = b.reserve();
  const int n = 6000;
  // Objects 1 and 2 are reserved above, so entry i is object 3 + i and its successor 3 + i + 1.
  // The last entry has no successor and ends the list.
  int first = 3;
  for (int i = 0; i < n; ++i) {
    b.add(i + 1 < n ? fmt::format("<< /Title (i{}) /Next {} 0 R >>", i, first + i + 1)
                    : fmt::format("<< /Title (i{}) >>", i));
  }
  int tree = b.reserve();
  int page = b.add(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 100 100] >>", tree));
  b.set(tree, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 >>", page));
  b.set(outlines, fmt::format("<< /Type /Outlines /First {} 0 R >>", first));
  b.set(root, fmt::format("<< /Type /Catalog /Pages {} 0 R /Outlines {} 0 R >>", tree, outlines));
  DocInfo info = survey(w(), b.finish(root));
  // The walk stops once it has gone past 5,000, so one more entry gets in: i0 to i5000 makes
  // 5,001.
  ASSERT_EQ(info.outline.size(), 5001u);
  EXPECT_EQ(info.outline.back().title, "i5000");
}

// --- Title -------------------------------------------------------------------

TEST_F(DocTest, TitleOnlyWhenMoreThanWhiteSpace) {
  struct Case {
    const char* info;  // the information dictionary, written as an indirect object
    std::optional<std::string> title;
  };
  // White space decides only whether there is a title at all; a title that counts is returned
  // untrimmed, as " Report " shows. The test for blanks has to work on decoded characters, because
  // U+3000 is not an ASCII space. D83D DE00 is a surrogate pair and must become the single
  // four-byte character U+1F600.
  const Case cases[] = {
      {"<< /Title ( Report ) >>", " Report "},
      {"<< /Title (   ) >>", std::nullopt},
      {"<< /Title () >>", std::nullopt},
      {"<< /Title <FEFF3000000A> >>", std::nullopt},  // ideographic space, line feed
      {"<< /Title <FEFF004E00E9D83DDE00> >>", "Né\xF0\x9F\x98\x80"},
      {"<< /Author (Someone) >>", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    // The trailer entry is fixed text that names object 7, so the callback checks that the
    // dictionary really receives that number. It returns an empty string because the catalog needs
    // no addition here.
    std::string pdf = test::make_pdf(
        {PageSpec()},
        [&](PdfBuilder& b, const std::vector<int>&) {
          // After the catalog, page tree, font, image, content and page: object 7.
          EXPECT_EQ(b.add(c.info), 7);
          return std::string();
        },
        "/Info 7 0 R");
    EXPECT_EQ(survey(w(), pdf).title, c.title);
  }
  EXPECT_EQ(survey(w(), test::blank_pdf(1)).title, std::nullopt);
}

// --- Page characters ---------------------------------------------------------

bool zero_box(const PageChar& c) { return c.x0 == 0 && c.y0 == 0 && c.x1 == 0 && c.y1 == 0; }

TEST_F(DocTest, PageCharsFoldLineBreaksAndGiveMadeUpCharactersNoBox) {
  struct Case {
    const char* name;
    std::string content;
    std::string text;
    std::vector<std::size_t> without_box;  // indices of characters with an all-zero box
  };
  // The doubled backslashes leave \r and \n escapes for the PDF string itself, so those codes are
  // real characters of the page: the two breaks fold into one, which keeps a box. In the next two
  // cases the break or space is absent from the page and is deduced from the gap between the
  // words. It stands at index 5, after the five letters of Hello, and has no box.
  const Case cases[] = {
      {"carriage return and line feed twice", "BT /F1 12 Tf 10 150 Td (A\\r\\n\\r\\nB) Tj ET", "A\nB", {}},
      {"two lines", "BT /F1 12 Tf 10 150 Td (Hello) Tj 0 -40 Td (World) Tj ET", "Hello\nWorld", {5}},
      {"words apart", "BT /F1 12 Tf 10 150 Td (Hello) Tj 60 0 Td (World) Tj ET", "Hello World", {5}},
      {"no text", "0 0 10 10 re f", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PageChar> chars = chars_of(w(), test::make_pdf({PageSpec(c.content)}));
    EXPECT_EQ(page_chars_text(chars), c.text);
    for (std::size_t i = 0; i < chars.size(); ++i) {
      bool want_zero = std::find(c.without_box.begin(), c.without_box.end(), i) != c.without_box.end();
      EXPECT_EQ(zero_box(chars[i]), want_zero) << "character " << i;
      EXPECT_LE(chars[i].x0, chars[i].x1);
      EXPECT_LE(chars[i].y0, chars[i].y1);
    }
  }
}

TEST_F(DocTest, PageCharsOfMissingPagesAndClosedDocumentsAreEmpty) {
  std::string pdf = test::make_pdf({PageSpec("BT /F1 12 Tf 10 150 Td (A) Tj ET")});
  EXPECT_EQ(chars_of(w(), pdf, 0).size(), 1u);
  EXPECT_TRUE(chars_of(w(), pdf, 1).empty());
  // 2^40 does not fit in 32 bits, and cutting it down would leave 0, a page that exists. An empty
  // answer shows that the index is checked before it is narrowed.
  EXPECT_TRUE(chars_of(w(), pdf, 1ull << 40).empty());
  auto closed = worker_call_sync(w(), [](Engine& e) { return page_chars_job(e, 12345, 0); });
  EXPECT_TRUE(closed.empty());
}

TEST(PageCharsText, EncodesEachCharacterAsUtf8) {
  std::vector<PageChar> chars;
  // One character for each UTF-8 length from one to four bytes, then a line feed, which must pass
  // through unchanged.
  for (std::uint32_t c : {0x41u, 0xE9u, 0x20ACu, 0x1F600u, 0x0Au}) chars.push_back(PageChar{c, 0, 0, 0, 0});
  EXPECT_EQ(page_chars_text(chars), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n");
  EXPECT_EQ(page_chars_text({}), "");
}

TEST(Utf16, PairsSurrogatesAndReplacesLoneOnes) {
  struct Case {
    std::vector<unsigned char> bytes;
    std::string text;
  };
  // Lengths are in bytes, low byte first: 3D D8 00 DE reads as D83D DE00, which gives 0x10000 +
  // 0x3D * 0x400 + 0x200 = U+1F600. A lone half becomes U+FFFD, and the character after it is
  // kept. That expected text is split into two literals because the A would otherwise be read as
  // another digit of the hex escape.
  const Case cases[] = {
      {{'A', 0, 0xE9, 0, 0, 0}, "A\xC3\xA9"},          // with the terminating zero
      {{'A', 0}, "A"},                                 // without it
      {{0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},  // a pair
      {{0x3D, 0xD8, 'A', 0},
       "\xEF\xBF\xBD"
       "A"},                           // a lone high half
      {{0x00, 0xDE}, "\xEF\xBF\xBD"},  // a lone low half
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(utf16le_to_utf8(c.bytes.data(), c.bytes.size()), c.text);
}

}  // namespace
}  // namespace norvane
