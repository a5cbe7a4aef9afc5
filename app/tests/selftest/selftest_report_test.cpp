// The pieces of the self-test's "Sample report" checks, against small documents that
// are right or wrong in one way each: a check that passes on a wrong document would
// let a broken sample report through.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "selftest/selftest.h"
#include "tiny_pdf.h"

namespace norvane {
namespace {

using test::pdf_file;
using test::pdf_stream;

// A one-page document: the catalog with `catalog_extra`, the page with `resources`
// and `content`, then the extra objects (numbered from 5).
std::vector<std::uint8_t> one_page(const std::string& catalog_extra, const std::string& resources,
                                   const std::string& content, const std::vector<std::string>& extra = {}) {
  // The order matters: the references written here (2 0 R, 3 0 R, 4 0 R) name objects by their
  // place in this list, counted from 1. An object put in before the end would shift the rest, and
  // the callers' "5 0 R" would no longer reach the first extra one.
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " + resources + " >> /Contents 4 0 R >>",
      pdf_stream("", content),
  };
  objs.insert(objs.end(), extra.begin(), extra.end());
  return pdf_file(objs);
}

TEST(SelftestReport, AcroFormFieldCount) {
  // Plain strings do for fields, since what is counted is the array's entries: five strings count
  // as 5.
  const std::string five = "/Fields [(a) (b) (c) (d) (e)]";
  struct Case {
    const char* what;
    std::string catalog_extra;
    std::vector<std::string> extra;
    std::optional<std::size_t> expected;
  };
  // A form or field list that is absent or of the wrong type is expected as nullopt, not as a
  // count of 0. The reference cases put their target in `extra`, where it becomes object 5.
  const std::vector<Case> cases = {
      {"form dictionary given directly", "/AcroForm << " + five + " >>", {}, 5},
      {"form dictionary through a reference", "/AcroForm 5 0 R", {"<< " + five + " >>"}, 5},
      {"field list through a reference", "/AcroForm << /Fields 5 0 R >>", {"[(a) (b) (c)]"}, 3},
      {"four fields", "/AcroForm << /Fields [(a) (b) (c) (d)] >>", {}, 4},
      {"no form dictionary", "", {}, std::nullopt},
      {"form dictionary of another kind", "/AcroForm [" + five + "]", {}, std::nullopt},
      {"no field list", "/AcroForm << /NeedAppearances true >>", {}, std::nullopt},
      {"field list of another kind", "/AcroForm << /Fields << /A 1 >> >>", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selftest_acroform_field_count(one_page(c.catalog_extra, "", "", c.extra)), c.expected) << c.what;
  }
  EXPECT_EQ(selftest_acroform_field_count({}), std::nullopt) << "no bytes";
  const std::string junk = "not a PDF at all";
  EXPECT_EQ(selftest_acroform_field_count({junk.begin(), junk.end()}), std::nullopt) << "bytes that don't load";
}

TEST(SelftestReport, FirstPageObjects) {
  // One gray pixel of 8 bits, so the stream is a single byte. It is passed as the only extra
  // object and so is the 5 0 R that /Im1 points to.
  const std::string image = pdf_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80");
  const std::string fonts =
      "/Font << /T << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"
      " /H << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
      " /G << /Type /Font /Subtype /Type1 /BaseFont /Garamond >> >>";
  const std::string resources = fonts + " /XObject << /Im1 5 0 R >>";
  // The matrix stretches the unit square an image is drawn in to 200 by 100 points, with its lower
  // left corner at (72, 500).
  const std::string photo = "q 200 0 0 100 72 500 cm /Im1 Do Q ";
  const std::string times = "BT /T 12 Tf 72 700 Td (Riverside) Tj ET ";
  const std::string helvetica = "BT /H 12 Tf 72 650 Td (Highlights) Tj ET ";
  // A font without widths of its own and without standard metrics: its text can't be
  // edited in place.
  const std::string guessed = "BT /G 12 Tf 72 600 Td (Guessed) Tj ET ";
  struct Case {
    const char* what;
    std::string content;
    bool ok;
    std::size_t runs;
  };
  // The run count is checked on failing pages too: two images with Times text still give 1, and
  // the text that can't be edited counts as a run, giving 2.
  const std::vector<Case> cases = {
      {"the photo and Times and Helvetica text", photo + times + helvetica, true, 2},
      {"no image", times + helvetica, false, 2},
      {"two images", photo + photo + times, false, 1},
      {"no Times text", photo + helvetica, false, 1},
      {"one run that can't be edited", photo + times + guessed, false, 2},
  };
  for (const Case& c : cases) {
    // Every case gets the same fonts and image as resources, so only what the content draws can
    // change the result. "no Times text" fails although /T is still listed.
    const auto [ok, runs] = selftest_report_first_page_ok(one_page("", resources, c.content, {image}));
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(runs, c.runs) << c.what;
  }
  EXPECT_EQ(selftest_report_first_page_ok({}), (std::pair<bool, std::size_t>{false, 0})) << "no bytes";
}

TEST(SelftestReport, Outline) {
  // Without a page, `page` stays 0, which is also the first entry's real target; `has_page` alone
  // tells the two apart.
  auto entry = [](std::string title, std::optional<std::int64_t> page, std::uint64_t depth = 0) {
    OutlineItem item;
    item.title = std::move(title);
    item.has_page = page.has_value();
    item.page = page.value_or(0);
    item.depth = depth;
    return item;
  };
  const std::vector<OutlineItem> right = {entry("Highlights", 0), entry("Budget", 1), entry("Membership form", 2),
                                          entry("Autumn meeting", 3), entry("Thanks", 4)};
  EXPECT_TRUE(selftest_report_outline_ok(right));

  // Each variant below starts from a fresh copy of the right outline, so a failure points to one
  // change.
  auto nested = right;
  nested[1].depth = 1;
  nested[2].depth = 2;
  EXPECT_TRUE(selftest_report_outline_ok(nested)) << "depths play no part";

  auto shifted = right;
  // Moving all the pages by one keeps them rising and evenly spaced, so a check of their order
  // alone would still pass.
  for (auto& item : shifted) item.page += 1;
  EXPECT_FALSE(selftest_report_outline_ok(shifted)) << "right titles, other pages";

  auto swapped = right;
  // Only the titles trade places; the pages still run 0, 1, 2, 3, 4.
  std::swap(swapped[0].title, swapped[1].title);
  EXPECT_FALSE(selftest_report_outline_ok(swapped)) << "titles out of order";

  auto no_target = right;
  no_target[4] = entry("Thanks", std::nullopt);
  EXPECT_FALSE(selftest_report_outline_ok(no_target)) << "an entry without a page";

  auto short_list = right;
  short_list.pop_back();
  EXPECT_FALSE(selftest_report_outline_ok(short_list)) << "four entries";

  auto long_list = right;
  // The first five entries are still right, so this fails only if the length is checked as well.
  long_list.push_back(entry("Thanks", 4));
  EXPECT_FALSE(selftest_report_outline_ok(long_list)) << "six entries";
}

}  // namespace
}  // namespace norvane
