/*
 * Tests the width model built from a font dictionary and the lookups on top of it.
 * font_width_model turns the dictionary into widths per code, in units of the text size, plus
 * vertical extent and flags. split_glyph_codes uses the model's bytes per code to cut up a string,
 * and page_font_map finds a font by resource name and keeps its model in the scan context.
 */
#include <gtest/gtest.h>

#include <map>

#include "content.h"
#include "fonts_document.h"
#include "test_pdf.h"

namespace norvane::core {
namespace {

using test::parse;

// The width the scanner uses for a code: the map's entry, else the default.
double width_of(const FontWidthModel& model, std::uint32_t code) {
  auto found = model.widths.find(code);
  return found != model.widths.end() ? found->second : model.default_width;
}

TEST(FontWidthModel, WidthsAndFallbacks) {
  struct Case {
    const char* what;
    const char* font;
    std::map<std::uint32_t, double> widths;  // code → expected width (the default included)
    bool widths_known;
    std::uint32_t code_bytes = 1;
  };
  // Simple fonts divide widths by 1000, so 250 gives 0.25, and a code outside /Widths gets
  // MissingWidth, or 0 without a descriptor. The name /X gets 0.9 from MissingWidth and still
  // takes up code 11, so 300 lands on 12. After code 4294967295 the 32-bit count returns to 0.
  // Type3 scales by its matrix instead: 50 * 0.01 = 0.5. Without /Widths, standard names use
  // built-in metrics; an unknown name gets 1.0 and widths_known false.
  const Case cases[] = {
      {"Widths with MissingWidth",
       "<< /Subtype /TrueType /FirstChar 32 /Widths [250 0 500] /FontDescriptor << /MissingWidth 300 >> >>",
       {{32, 0.25}, {33, 0}, {34, 0.5}, {35, 0.3}, {0, 0.3}},
       true},
      {"Widths without a descriptor",
       "<< /Subtype /TrueType /FirstChar 32 /Widths [250 0 500] >>",
       {{31, 0}, {34, 0.5}, {35, 0}},
       true},
      {"a name inside Widths keeps its place",
       "<< /Subtype /Type1 /FirstChar 10 /Widths [100 /X 300] /FontDescriptor << /MissingWidth 900 >> >>",
       {{10, 0.1}, {11, 0.9}, {12, 0.3}},
       true},
      {"Widths past the last code wrap around",
       "<< /Subtype /Type1 /FirstChar 4294967295 /Widths [100 200] >>",
       {{4294967295u, 0.1}, {0, 0.2}},
       true},
      {"a Type3 FontMatrix scales the widths",
       "<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 65 /Widths [50] >>",
       {{65, 0.5}},
       true},
      {"Helvetica from the standard metrics",
       "<< /Subtype /Type1 /BaseFont /Helvetica >>",
       {{65, 0.667}, {32, 0.278}, {20, 0.5}},
       true},
      {"a subset Courier is no Courier",
       "<< /Subtype /Type1 /BaseFont /ABCDEF+Courier >>",
       {{65, 1.0}, {32, 1.0}},
       false},
      {"Courier-Bold", "<< /Subtype /Type1 /BaseFont /Courier-Bold >>", {{65, 0.6}, {0, 0.6}}, true},
      {"an unknown name", "<< /Subtype /Type1 /BaseFont /Frutiger >>", {{65, 1.0}}, false},
      {"Identity-H with W groups",
       "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /W [1 [500 600] 10 12 700] >>] >>",
       {{1, 0.5}, {2, 0.6}, {3, 1.0}, {10, 0.7}, {11, 0.7}, {12, 0.7}, {13, 1.0}},
       true,
       2},
      {"DW and damaged groups skipped",
       "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /DW 250 /W [0 100000 500 5 3 500 7 [800]] >>] >>",
       {{0, 0.25}, {5, 0.25}, {7, 0.8}},
       true,
       2},
      {"a parse that stops at a stray name",
       "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /W [1 [500] /N 2 [900]] >>] >>",
       {{1, 0.5}, {2, 1.0}},
       true,
       2},
      {"a CMap stream as encoding",
       "<< /Subtype /Type0 /Encoding 1 /DescendantFonts [<< /W [1 [500]] >>] >>",
       {{1, 0.5}, {2, 1.0}},
       false,
       2},
      {"no descendant font", "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [] >>", {{1, 1.0}}, false, 2},
  };
  // In the Type0 cases, /W takes two forms: 1 [500 600] sets codes 1 and 2, and 10 12 700 sets 10
  // to 12. Other codes get /DW, or 1.0 without it. The group 0 100000 500 and the reversed 5 3 500
  // are skipped while 7 [800] after them still counts, but a stray name ends the parse and leaves
  // code 2 at 1.0.
  for (const auto& c : cases) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font = parse(c.font);
    // A stream has to belong to a document, so the table holds a placeholder 1 that is replaced
    // here. With such an encoding the /W widths are read, but widths_known stays false.
    if (std::string(c.what) == "a CMap stream as encoding") {
      font.replaceKey("/Encoding", QPDFObjectHandle::newStream(&pdf, "begincmap endcmap"));
    }
    const FontWidthModel model = font_width_model(pdf, font);
    for (const auto& [code, width] : c.widths)
      EXPECT_NEAR(width_of(model, code), width, 1e-12) << c.what << " code " << code;
    EXPECT_EQ(model.widths_known, c.widths_known) << c.what;
    EXPECT_EQ(model.code_bytes, c.code_bytes) << c.what;
  }
}

TEST(FontWidthModel, NamesFlagsAndVerticalExtent) {
  struct Case {
    const char* font;
    double ascent, descent;
    bool embedded, subset, vertical;
  };
  // An ascent of 0 or 2000 becomes 0.9, and a descent of 100 or -1000 becomes -0.25. Helvetica
  // with no descriptor, and the Type3 font despite its descriptor, get 1.0 and -0.3. The mere
  // presence of a FontFile key counts as embedded, even with the value 0. A subset needs six
  // capitals, a plus sign and a name after it, so ABCDEf+Foo and ABCDEF+ are not subsets.
  const Case cases[] = {
      {"<< /Subtype /Type1 /BaseFont /ABCDEF+Foo /FontDescriptor << /Ascent 0 /Descent -200 /FontFile3 1 >> >>", 0.9,
       -0.2, true, true, false},
      {"<< /Subtype /Type1 /BaseFont /ABCDEf+Foo /FontDescriptor << /Ascent 800 /Descent 100 >> >>", 0.8, -0.25, false,
       false, false},
      {"<< /Subtype /Type1 /BaseFont /ABCDEF+ /FontDescriptor << /Ascent 2000 /Descent -1000 /FontFile2 0 >> >>", 0.9,
       -0.25, true, false, false},
      {"<< /Subtype /TrueType /Widths [] /FontDescriptor << /Ascent 700 /Descent -300 /FontFile 0 >> >>", 0.7, -0.3,
       true, false, false},
      {"<< /Subtype /Type3 /Widths [] /FontDescriptor << /Ascent 700 /Descent -200 >> >>", 1.0, -0.3, false, false,
       false},
      {"<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [<< /FontDescriptor << /Ascent 500 >> >>] >>", 0.5,
       -0.25, false, false, true},
      {"<< /Subtype /Type1 /BaseFont /Helvetica >>", 1.0, -0.3, false, false, false},
  };
  for (const auto& c : cases) {
    QPDF pdf;
    pdf.emptyPDF();
    const FontWidthModel model = font_width_model(pdf, parse(c.font));
    EXPECT_NEAR(model.ascent, c.ascent, 1e-12) << c.font;
    EXPECT_NEAR(model.descent, c.descent, 1e-12) << c.font;
    EXPECT_EQ(model.embedded, c.embedded) << c.font;
    EXPECT_EQ(model.subset, c.subset) << c.font;
    EXPECT_EQ(model.vertical, c.vertical) << c.font;
    if (model.vertical) {
      EXPECT_TRUE(model.widths_known) << c.font;
    }
  }
  QPDF pdf;
  pdf.emptyPDF();
  // #2c is the hex escape for a comma in a PDF name. With no /Widths, the name Arial,Bold selects
  // the Helvetica-Bold metrics.
  const FontWidthModel named = font_width_model(pdf, parse("<< /Subtype /TrueType /BaseFont /Arial#2cBold >>"));
  EXPECT_EQ(named.base_font, "Arial,Bold");
  EXPECT_EQ(named.subtype, "TrueType");
  EXPECT_NEAR(width_of(named, 65), 0.722, 1e-12);  // Helvetica-Bold's A
}

TEST(FontWidthModel, WidthsFollowReferences) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle widths = pdf.makeIndirectObject(parse("[100 200]"));
  QPDFObjectHandle second = pdf.makeIndirectObject(parse("400"));
  // The array, this entry and FirstChar below are all indirect, so each must be resolved: code 66
  // is 0.4 from the referenced 400, not the 0.2 it replaced.
  widths.setArrayItem(1, second);
  QPDFObjectHandle font = parse("<< /Subtype /Type1 >>");
  font.replaceKey("/Widths", widths);
  font.replaceKey("/FirstChar", pdf.makeIndirectObject(parse("65")));
  const FontWidthModel model = font_width_model(pdf, font);
  EXPECT_NEAR(width_of(model, 65), 0.1, 1e-12);
  EXPECT_NEAR(width_of(model, 66), 0.4, 1e-12);
}

TEST(GlyphCodes, OneOrTwoBytesACode) {
  FontWidthModel wide;
  wide.code_bytes = 2;
  // The length is passed because the text contains zero bytes. Three bytes at two a code leave one
  // over, which becomes a code of its own holding just that byte.
  const auto codes = split_glyph_codes(wide, std::string("\x00\x41\x00", 3));
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].code, 0x41u);
  EXPECT_EQ(codes[0].bytes, std::string("\x00\x41", 2));
  EXPECT_EQ(codes[1].code, 0u);
  EXPECT_EQ(codes[1].bytes, std::string("\x00", 1));

  const auto narrow = split_glyph_codes(FontWidthModel{}, "A\xFF");
  ASSERT_EQ(narrow.size(), 2u);
  EXPECT_EQ(narrow[1].code, 0xFFu);
  EXPECT_EQ(narrow[1].bytes, "\xFF");
}

TEST(PageFontMap, FontsAreReadOnceAndMissingOnesGetTheDefault) {
  QPDF pdf;
  pdf.emptyPDF();
  ScanContext context{parse("<< /Font << /F1 << /Subtype /Type1 /BaseFont /Helvetica >> /F2 5 >> >>"), &pdf, {}};
  auto f1 = page_font_map(context, "F1");
  EXPECT_TRUE(f1->widths_known);
  EXPECT_EQ(page_font_map(context, "F1"), f1);
  for (const char* missing : {"F2", "F9", "\xFF"}) {
    auto model = page_font_map(context, missing);
    EXPECT_FALSE(model->widths_known) << missing;
    EXPECT_EQ(model->default_width, 1.0) << missing;
    EXPECT_EQ(model->ascent, 1.0) << missing;
    EXPECT_EQ(model->descent, -0.3) << missing;
    EXPECT_EQ(page_font_map(context, missing), model) << missing;
  }
  EXPECT_EQ(page_font_map(context, "F9")->base_font, "F9");
  // A byte that is not valid UTF-8 shows up in the name as the replacement character U+FFFD.
  EXPECT_EQ(page_font_map(context, "\xFF")->base_font, "\xEF\xBF\xBD");
  // F1 and the three names without a usable font are stored once each; repeated lookups add
  // nothing.
  EXPECT_EQ(context.font_cache.size(), 4u);

  ScanContext bare{QPDFObjectHandle::newDictionary(), &pdf, {}};
  EXPECT_FALSE(page_font_map(bare, "F1")->widths_known);
}

}  // namespace
}  // namespace norvane::core
