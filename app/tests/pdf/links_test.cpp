/*
 * Checks which links a worker reports for a page of an open PDF. One table pairs annotation
 * dictionaries with the link expected from them, or with none. The suite setup writes the whole
 * table onto the first page of a three-page document, and the first test builds its expected list
 * from the same table, so a new row extends both. The other tests ask for pages and documents that
 * have nothing to give, and follow one job through its channel. All share one worker and one open
 * document, so a test that needs a closed document opens its own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/links.h"
#include "test_support.h"
#include "tiny_pdf.h"

namespace norvane {
namespace {

// Writes bytes as a PDF hex string, high half first, so the byte 0xC3 becomes "C3" between the
// angle brackets. The loop variable is unsigned because a signed char above 0x7F would give a
// negative index into the digits.
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out = "<";
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out + ">";
}

// An indirect reference in PDF syntax, with generation 0.
std::string ref(int obj) { return std::to_string(obj) + " 0 R"; }

// One link annotation with the rectangle and further entries.
std::string link(const std::string& rect, const std::string& entries) {
  // The closing newline keeps the dictionaries apart when the setup joins them into one string.
  return "<< /Type /Annot /Subtype /Link /Rect [" + rect + "] " + entries + " >>\n";
}

// A row of the table; the text in what names the row when a check fails.
struct LinkCase {
  const char* what;
  std::string annot;                 // the annotation dictionary
  std::optional<PageLink> expected;  // none: left out
};

// The index counts from 0, so the third page is 2, as in the bare destination [1 /Fit], which
// means the second page.
PageLink to_page(std::uint64_t index, LinkRect rect) { return {{LinkTarget::Page{index}}, rect}; }
PageLink to_uri(std::string uri, LinkRect rect) { return {{LinkTarget::Uri{std::move(uri)}}, rect}; }

// References to the page objects themselves, for destinations that name a page by object and not
// by number.
const std::string kThird = ref(test::tiny_page_obj(2));
const std::string kSecond = ref(test::tiny_page_obj(1));

// The annotations of the first page of a three-page document, in array order.
std::vector<LinkCase> link_cases() {
  // The same rectangle twice, as the expected value and as PDF text, in the order left, bottom,
  // right, top. The row with corners "100 200 50 150" expects them sorted into 50, 150, 100, 200.
  const LinkRect r{10, 20, 30, 40};
  const std::string rect = "10 20 30 40";
  // These bytes go through hex() so that the ones above 0x7F reach the PDF unchanged.
  const std::string utf8 = "https://\xE4\xBE\x8B.jp/\xC3\xBC?q=1";
  return {
      {"a text note is no link", "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (note) >>", std::nullopt},
      {"destination on the third page, corners stored the wrong way round",
       link("100 200 50 150", "/Dest [" + kThird + " /Fit]"), to_page(2, {50, 150, 100, 200})},
      {"web address", link(rect, "/A << /S /URI /URI (https://example.com/a?b=1) >>"),
       to_uri("https://example.com/a?b=1", r)},
      {"GoTo action to the third page", link(rect, "/A << /S /GoTo /D [" + kThird + " /XYZ 0 0 0] >>"), to_page(2, r)},
      {"destination and web address: the page wins",
       link(rect, "/Dest [" + kSecond + " /Fit] /A << /S /URI /URI (https://example.com/) >>"), to_page(1, r)},
      {"GoTo to a bare page number", link(rect, "/A << /S /GoTo /D [1 /Fit] >>"), to_page(1, r)},
      {"web address in UTF-8", link(rect, "/A << /S /URI /URI " + hex(utf8) + " >>"), to_uri(utf8, r)},
      {"launch", link(rect, "/A << /S /Launch /F (file.pdf) >>"), std::nullopt},
      {"GoTo to a name that isn't there", link(rect, "/A << /S /GoTo /D (nowhere) >>"), std::nullopt},
      {"GoTo into another file", link(rect, "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>"), std::nullopt},
      {"GoTo into an embedded file", link(rect, "/A << /S /GoToE /T << /R /C /N (x) >> /D [0 /Fit] >>"), std::nullopt},
      {"own destination beside a GoTo into another file",
       link(rect, "/Dest [" + kSecond + " /Fit] /A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>"), to_page(1, r)},
      {"destination past the last page", link(rect, "/Dest [99 /Fit]"), std::nullopt},
      {"destination before the first page", link(rect, "/Dest [-1 /Fit]"), std::nullopt},
      {"web address that isn't UTF-8", link(rect, "/A << /S /URI /URI <C328> >>"), std::nullopt},
      {"web address with a NUL inside", link(rect, "/A << /S /URI /URI <610062> >>"), std::nullopt},
      {"empty web address: reported as it is", link(rect, "/A << /S /URI /URI () >>"), to_uri("", r)},
      {"neither destination nor action", link(rect, ""), std::nullopt},
  };
}

// The worker and document are static, made once before the first test and used by all of them.
class PageLinks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    worker_ = test::spawn_worker().release();
    std::string annots;
    // Joined in table order, because the first test compares the answer with the table by
    // position.
    for (const LinkCase& c : link_cases()) annots += c.annot;
    // The second page has no annotations, which a later test relies on.
    doc_ = test::open_bytes(*worker_,
                            test::tiny_doc({{612, 792, "", annots}, {612, 792, ""}, {612, 792, "", "", "/Rotate 90"}}));
  }
  static void TearDownTestSuite() {
    delete worker_;
    worker_ = nullptr;
  }
  static PdfWorker* worker_;
  static std::uint64_t doc_;
};
PdfWorker* PageLinks::worker_ = nullptr;
std::uint64_t PageLinks::doc_ = 0;

TEST_F(PageLinks, EachLinkOnceInAnnotationOrderWithItsTarget) {
  std::vector<PageLink> got = worker_page_links(*worker_, doc_, 0);
  std::vector<PageLink> expected;
  std::vector<const char*> names;
  // Rows without an expected link are skipped, so the lists stay aligned only if the worker leaves
  // those annotations out too.
  for (const LinkCase& c : link_cases())
    if (c.expected) {
      expected.push_back(*c.expected);
      names.push_back(c.what);
    }
  // Must stop the test on a mismatch, since the loop below indexes the expected links and names by
  // the answer's positions.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].target, expected[i].target) << names[i];
    EXPECT_EQ(got[i].rect, expected[i].rect) << names[i];
  }
}

TEST_F(PageLinks, NothingWhereThereIsNoPage) {
  // Its one link is found before closing, so the empty answer afterwards comes from the closing
  // and not from a page that had no links.
  const std::uint64_t closed =
      test::open_bytes(*worker_, test::tiny_doc({{100, 100, "", link("0 0 9 9", "/Dest [0 /Fit]")}}));
  ASSERT_EQ(worker_page_links(*worker_, closed, 0).size(), 1u);
  test::close_doc(*worker_, closed);
  struct Case {
    const char* what;
    std::uint64_t doc, page;
  };
  // The shared document has pages 0 to 2, so 3 is the first index past the end. The index 1 << 32
  // would become 0 if cut to 32 bits, and page 0 has links, so such a cut would show.
  const std::vector<Case> cases = {
      {"page without annotations", doc_, 1},       {"page index at the page count", doc_, 3},
      {"page index far beyond", doc_, 1ull << 32}, {"closed document", closed, 0},
      {"document never opened", 424242, 0},
  };
  for (const Case& c : cases) EXPECT_TRUE(worker_page_links(*worker_, c.doc, c.page).empty()) << c.what;
}

TEST_F(PageLinks, JobAnswersExactlyOnce) {
  // The sender moves into the job, so the test holds none that could keep the channel open.
  auto [tx, rx] = make_channel<PageLinksAnswer>();
  worker_submit(*worker_->shared, page_links_job(std::move(tx), doc_, 0));
  std::optional<PageLinksAnswer> first = rx.recv();
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(first->fault);
  EXPECT_FALSE(first->links.empty());
  EXPECT_FALSE(rx.recv().has_value());  // closed after the one answer
}

}  // namespace
}  // namespace norvane
