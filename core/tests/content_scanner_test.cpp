/*
 * Checks the content parser and the scanner built on it by running short content streams and
 * comparing what is recorded with numbers worked out by hand. The fixture builds a document in
 * memory with fonts, an image and forms, and its helper parses a string into operations and scans
 * them against those resources. Recorded images, forms, text runs and paths carry the index of
 * their operation in the parsed list, so inserting an operator into a test string shifts the
 * expected indexes. The table-driven tests build a fresh fixture for each case. The last test
 * covers the lookup that recognises a form drawing one image and nothing else.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "content_scanner.h"
#include "test_pdf.h"

namespace norvane::core {
namespace {

using test::parse;

// A document with one resources dictionary that content is scanned against:
//   F1  a TrueType font, A and B 0.667 wide, ascent 0.9, descent -0.25
//   F2  Helvetica without Widths (the standard metrics)
//   F3  a Type0 font with two-byte codes, 0x0020 0.5 wide, every other code 1
//   Im1 an image; Fm1 a form whose Matrix has five elements; Fm2 a form moved by (5, 7)
struct Scan {
  // Declared before the handles because members are destroyed in reverse order, so the document
  // outlives the handles that refer to its objects.
  QPDF pdf;
  QPDFObjectHandle resources;
  QPDFObjectHandle image, form_bad_matrix, form_moved;

  Scan() {
    // Has to come first: the indirect objects and streams made below are added to this document.
    pdf.emptyPDF();
    pdf.setSuppressWarnings(true);
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    // The fonts are indirect objects so that each has an object id; the last test passes the id of
    // F1 where a form is expected.
    fonts.replaceKey("/F1", pdf.makeIndirectObject(parse(
                                "<< /Type /Font /Subtype /TrueType /BaseFont /Known /FirstChar 65 /Widths [667 667]"
                                " /FontDescriptor << /Ascent 900 /Descent -250 >> >>")));
    fonts.replaceKey("/F2", pdf.makeIndirectObject(parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")));
    // Identity-H makes the two-byte code equal to the glyph's CID, so the W entry for CID 32
    // applies to code 0x0020: 500 / 1000 = 0.5 em. Codes without an entry fall back to the
    // format's default of 1000, one em.
    fonts.replaceKey(
        "/F3", pdf.makeIndirectObject(parse("<< /Type /Font /Subtype /Type0 /BaseFont /Wide /Encoding /Identity-H"
                                            " /DescendantFonts [<< /Subtype /CIDFontType2 /W [32 [500]] >>] >>")));
    image = stream(
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray"
        " /BitsPerComponent 8 >>",
        "\x80");
    form_bad_matrix = stream("<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [2 0 0 2 0] >>", "");
    form_moved = stream("<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [1 0 0 1 5 7] >>", "");
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im1", image);
    xobjects.replaceKey("/Fm1", form_bad_matrix);
    xobjects.replaceKey("/Fm2", form_moved);
    // Neither an image nor a form, so a Do on it must leave no record while still using up an
    // operation index.
    xobjects.replaceKey("/Odd", stream("<< /Type /XObject /Subtype /PS >>", ""));
    resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    resources.replaceKey("/XObject", xobjects);
  }

  QPDFObjectHandle stream(const std::string& dict, const std::string& data) {
    // The new stream is already an indirect object with its own dictionary; the given keys are
    // added to that dictionary one at a time, which keeps the entries it already has.
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&pdf, data);
    for (const auto& [key, value] : parse(dict).getDictAsMap()) s.getDict().replaceKey(key, value);
    return s;
  }

  // Each call makes its own context, so no cached font carries over from one scan to the next. A
  // test that needs to look at the cache has to build the context itself.
  ScanResult scan(const std::string& content, const Matrix& initial = {}) {
    ScanContext context{resources, &pdf, {}};
    auto ops = parse_content(content);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in
    // a function that returns a result.
    EXPECT_TRUE(ops.ok()) << content;
    return scan_content(ops.value(), context, initial);
  }
};

// Boxes are ordered left, bottom, right, top. The tolerance absorbs rounding from products such as
// 0.667 * 10.
void expect_box(const Box& actual, const Box& expected, const std::string& what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << " coordinate " << i;
}

TEST(ContentParse, InlineImageIsOneOperation) {
  auto ops = parse_content("q BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02 EI Q /Im1 Do");
  ASSERT_TRUE(ops.ok());
  // The four are q, the whole of BI to EI, Q and Do. ID and EI get no entries of their own, and
  // the operation indexes checked in the scanner tests depend on this.
  ASSERT_EQ(ops.value().size(), 4u);
  EXPECT_EQ(ops.value()[1].op, "BI");
  ASSERT_EQ(ops.value()[1].operands.size(), 9u);  // four keys, four values, the data
  EXPECT_EQ(ops.value()[1].operands[0].getName(), "/W");
  EXPECT_TRUE(ops.value()[1].operands.back().isInlineImage());
  EXPECT_EQ(ops.value()[2].op, "Q");
  EXPECT_EQ(ops.value()[3].op, "Do");
}

TEST(ContentScanner, ImagesAndFormsWithTheirOperationIndexes) {
  Scan s;
  // The indexes are q 0, cm 1, Do 2, Q 3, Do 4. An image fills the unit square, so the first draw
  // covers 2 by 2 under the scale, and the second is back to 1 by 1 because Q restored the matrix.
  const ScanResult r = s.scan("q 2 0 0 2 0 0 cm /Im1 Do Q /Im1 Do");
  ASSERT_EQ(r.images.size(), 2u);
  EXPECT_EQ(r.images[0].op_index, 2u);
  EXPECT_EQ(r.images[0].ctm, (Matrix{2, 0, 0, 2, 0, 0}));
  expect_box(r.images[0].bbox, {0, 0, 2, 2}, "first draw");
  EXPECT_EQ(r.images[1].op_index, 4u);
  EXPECT_EQ(r.images[1].ctm, Matrix{});
  expect_box(r.images[1].bbox, {0, 0, 1, 1}, "second draw");
  for (const ImageDraw& image : r.images) {
    EXPECT_EQ(image.name, "Im1");
    EXPECT_EQ(image.id, s.image.getObjGen());
    EXPECT_FALSE(image.is_inline);
  }

  // An inline image counts as one operation; forms are recorded, not entered;
  // other subtypes and unknown names record nothing.
  const ScanResult mixed =
      s.scan("3 0 0 3 0 0 cm BI /W 1 /H 1 /BPC 8 /CS /G ID x EI /Fm1 Do /Fm2 Do /Odd Do /Nope Do 5 Do /Im1 Do");
  ASSERT_EQ(mixed.images.size(), 2u);
  EXPECT_TRUE(mixed.images[0].is_inline);
  EXPECT_EQ(mixed.images[0].name, "");
  EXPECT_EQ(mixed.images[0].op_index, 1u);
  EXPECT_FALSE(mixed.images[0].id.has_value());
  expect_box(mixed.images[0].bbox, {0, 0, 3, 3}, "inline image");
  // cm is 0, the inline image 1, and the five Do before this one take 2 to 6, including the three
  // that record nothing.
  EXPECT_EQ(mixed.images[1].op_index, 7u);
  ASSERT_EQ(mixed.forms.size(), 2u);
  EXPECT_EQ(mixed.forms[0].name, "Fm1");
  EXPECT_EQ(mixed.forms[0].op_index, 2u);
  EXPECT_EQ(mixed.forms[0].id, s.form_bad_matrix.getObjGen());
  EXPECT_EQ(mixed.forms[0].matrix, (Matrix{3, 0, 0, 3, 0, 0}));  // a five-element Matrix counts as the identity
  // The form's own Matrix applies before the current one, so its move by (5, 7) is scaled by 3 to
  // (15, 21).
  EXPECT_EQ(mixed.forms[1].matrix, (Matrix{3, 0, 0, 3, 15, 21}));
  EXPECT_TRUE(mixed.runs.empty());
  EXPECT_TRUE(mixed.paths.empty());
}

// F9 is not in the resources, so its widths are guessed at one em per glyph, with an allowance
// that grows along the line. At size 10 the glyphs start at 0, 10 and 20, but their right edges
// are 12, 24 and 36: 1.2 times the nominal ends 10, 20 and 30. The allowance runs on across shows
// until the text position is set again.
TEST(ContentScanner, GlyphBoxesInKnownAndGuessedWidths) {
  struct Case {
    const char* what;
    const char* content;
    // Only the glyphs of the last show in the content; earlier shows are there to move the text
    // position.
    std::vector<Box> glyphs;
    Box bbox;
    bool reliable;
  };
  // Spacing moves the next glyph but does not widen the box of the current one. In the byte 32
  // case the space is 2.78 wide, and A starts at 2.78 + 1 (Tc) + 5 (Tw) = 8.78. Rise shifts both
  // vertical edges: 200 + 2 - 2.5 = 199.5 and 200 + 2 + 9 = 211. Fonts without a descriptor get
  // the vertical range -0.3 to 1 em, hence -3 to 10.
  const Case cases[] = {
      {"known widths",
       "BT /F1 10 Tf 0 0 Td (AB) Tj ET",
       {{0, -2.5, 6.67, 9}, {6.67, -2.5, 13.34, 9}},
       {0, -2.5, 13.34, 9},
       true},
      {"guessed widths", "BT /F9 10 Tf 0 0 Td (AB) Tj ET", {{0, -3, 12, 10}, {10, -3, 24, 10}}, {0, -3, 24, 10}, false},
      {"the estimate carries to the next show",
       "BT /F9 10 Tf (AB) Tj (C) Tj ET",
       {{20, -3, 36, 10}},
       {20, -3, 36, 10},
       false},
      {"a move resets the estimate",
       "BT /F9 10 Tf (AB) Tj 0 0 Td (C) Tj ET",
       {{0, -3, 12, 10}},
       {0, -3, 12, 10},
       false},
      {"an adjustment of -1000 moves one em right",
       "BT /F1 10 Tf [(A) -1000 (B)] TJ ET",
       {{0, -2.5, 6.67, 9}, {16.67, -2.5, 23.34, 9}},
       {0, -2.5, 23.34, 9},
       true},
      {"Tz 50 halves advances and widths",
       "BT /F1 10 Tf 50 Tz (AB) Tj ET",
       {{0, -2.5, 3.335, 9}, {3.335, -2.5, 6.67, 9}},
       {0, -2.5, 6.67, 9},
       true},
      {"Tz with a name scales to nothing",
       "BT /F1 10 Tf /X Tz (AB) Tj ET",
       {{0, -2.5, 0, 9}, {0, -2.5, 0, 9}},
       {0, -2.5, 0, 9},
       true},
      {"word spacing on byte 32",
       "BT /F2 10 Tf 5 Tw 1 Tc ( A) Tj ET",
       {{0, -3, 2.78, 10}, {8.78, -3, 15.45, 10}},
       {0, -3, 15.45, 10},
       true},
      {"no word spacing on the two-byte code 0x0020",
       "BT /F3 10 Tf 5 Tw <00200020> Tj ET",
       {{0, -3, 5, 10}, {5, -3, 10, 10}},
       {0, -3, 10, 10},
       true},
      {"rise and placement",
       "BT /F1 10 Tf 2 Ts 100 200 Td (A) Tj ET",
       {{100, 199.5, 106.67, 211}},
       {100, 199.5, 106.67, 211},
       true},
  };
  for (const auto& c : cases) {
    Scan s;
    const ScanResult r = s.scan(c.content);
    ASSERT_FALSE(r.runs.empty()) << c.what;
    const TextRun& run = r.runs.back();  // the last show
    // ASSERT ends the test here on a mismatch, since the loop below indexes both lists by the
    // expected count.
    ASSERT_EQ(run.glyphs.size(), c.glyphs.size()) << c.what;
    for (std::size_t i = 0; i < c.glyphs.size(); ++i) expect_box(run.glyphs[i].bbox, c.glyphs[i], c.what);
    expect_box(run.bbox, c.bbox, c.what);
    EXPECT_EQ(run.reliable, c.reliable) << c.what;
  }
}

TEST(ContentScanner, RunRecordsItsStateAndPlacement) {
  Scan s;
  const ScanResult r =
      s.scan("0.2 0.4 0.6 rg BT /F1 12 Tf 3 Tr 14 TL 0 1 -1 0 100 100 Tm 1 2 (A) \" ET BT (B) Tj ( ) Tj ET");
  ASSERT_EQ(r.runs.size(), 3u);
  const TextRun& run = r.runs[0];
  EXPECT_EQ(run.op_index, 6u);
  EXPECT_EQ(run.font_name, "F1");
  ASSERT_TRUE(run.font);
  EXPECT_EQ(run.font->base_font, "Known");
  EXPECT_EQ(run.size, 12);
  // The operands of " are word spacing, then character spacing, then the string, so 1 and 2 must
  // not be swapped.
  EXPECT_EQ(run.word_spacing, 1);
  EXPECT_EQ(run.char_spacing, 2);
  EXPECT_EQ(run.h_scale, 1);
  EXPECT_EQ(run.render_mode, 3);
  EXPECT_EQ(run.fill, (Rgb{0.2, 0.4, 0.6}));
  // The " moved to the next line first: 14 below the line, which is turned a quarter.
  EXPECT_NEAR(run.origin.x, 114, 1e-9);
  // Through the matrix 0 1 -1 0 100 100, the move (0, -14) gives x = 100 + 14 and y = 100 + 0.
  EXPECT_NEAR(run.origin.y, 100, 1e-9);
  EXPECT_NEAR(run.angle, 90, 1e-9);
  // The quarter turn keeps lengths, so the height equals the font size.
  EXPECT_NEAR(run.height, 12, 1e-9);
  ASSERT_EQ(run.glyphs.size(), 1u);
  EXPECT_EQ(run.glyphs[0].bytes, "A");
  EXPECT_EQ(run.glyphs[0].code, 65u);
  // Glyph widths are in ems, not multiplied by the font size, unlike the boxes.
  EXPECT_NEAR(run.glyphs[0].width, 0.667, 1e-12);
  EXPECT_FALSE(run.glyphs[0].is_space);
  // The text state outlives BT; the text matrix does not.
  EXPECT_NEAR(r.runs[1].origin.x, 0, 1e-9);
  EXPECT_EQ(r.runs[1].font, run.font);  // shared, not copied
  EXPECT_TRUE(r.runs[2].glyphs[0].is_space);
}

TEST(ContentScanner, TextWithoutFontOrGlyphs) {
  Scan s;
  // No Tf yet: a default model, no name.
  ScanResult r = s.scan("BT 10 TL (A) ' ET");
  ASSERT_EQ(r.runs.size(), 1u);
  EXPECT_FALSE(r.runs[0].font_name.has_value());
  // A run holds a font model even when no Tf came before it; only the name is absent.
  ASSERT_TRUE(r.runs[0].font);
  EXPECT_FALSE(r.runs[0].font->widths_known);
  EXPECT_FALSE(r.runs[0].reliable);  // the size is 0
  EXPECT_EQ(r.runs[0].op_index, 2u);

  // Nothing shown, nothing recorded; the moves of the text position stay.
  r = s.scan("BT /F1 10 Tf Tj () Tj [] TJ [-1000] TJ 500 Tj [/N] TJ (A) Tj ET");
  ASSERT_EQ(r.runs.size(), 1u);
  // The seven operations after BT leave no run but still count, so the only recorded show has
  // index 8.
  EXPECT_EQ(r.runs[0].op_index, 8u);
  EXPECT_NEAR(r.runs[0].origin.x, 5, 1e-9);  // +10 from [-1000], -5 from 500

  // A font the resources lack keeps its size and is looked up once.
  ScanContext context{s.resources, &s.pdf, {}};
  // Scanned with a context kept in this test, so that its font cache can be inspected afterwards.
  auto ops = parse_content("BT /F9 10 Tf (A) Tj /F9 20 Tf (B) Tj ET");
  r = scan_content(ops.value(), context, {});
  ASSERT_EQ(r.runs.size(), 2u);
  EXPECT_EQ(r.runs[0].size, 10);
  EXPECT_EQ(r.runs[1].size, 20);
  // Compares the pointers: the failed lookup is cached as well, and both runs share one fallback
  // model, which takes the resource name as its base font.
  EXPECT_EQ(r.runs[0].font, r.runs[1].font);
  EXPECT_EQ(r.runs[0].font->base_font, "F9");
  EXPECT_EQ(context.font_cache.size(), 1u);
}

TEST(ContentScanner, FillColours) {
  struct Case {
    const char* content;
    Rgb fill;
  };
  // Names are skipped before the numbers are counted: 1 /N 0 0 rg still has three, while 2 /N 3 rg
  // has two and gives black. For scn a trailing pattern name leaves the fill as it was, even after
  // three numbers. In 0 1 0 0.5 k, magenta removes green and the half black halves the rest,
  // giving (0.5, 0, 0.5). A Q without a matching q is ignored, and RG sets only the stroke colour.
  const Case cases[] = {
      {"0.5 g", {0.5, 0.5, 0.5}},
      {"0.5 g /P0 scn", {0.5, 0.5, 0.5}},
      {"0.5 g 1 2 sc", {0.5, 0.5, 0.5}},
      {"0.5 g 0.1 0.2 0.3 /P0 scn", {0.5, 0.5, 0.5}},
      {"0.1 0.2 0.3 scn", {0.1, 0.2, 0.3}},
      {"0 0 0 1 k", {0, 0, 0}},
      {"0 1 0 0.5 k", {0.5, 0, 0.5}},
      {"1 2 rg", {0, 0, 0}},
      {"2 /N 3 rg", {0, 0, 0}},
      {"1 /N 0 0 rg", {1, 0, 0}},
      {"q 1 0 0 rg Q", {0, 0, 0}},
      {"Q Q 0 1 0 rg", {0, 1, 0}},
      {"1 0 0 RG", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    Scan s;
    // The fill is observable only through a text run, so a show is appended to each case.
    const ScanResult r = s.scan(std::string(c.content) + " BT /F1 10 Tf (A) Tj ET");
    ASSERT_EQ(r.runs.size(), 1u) << c.content;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.runs[0].fill[i], c.fill[i], 1e-12) << c.content;
  }
}

TEST(ContentScanner, PaintedPaths) {
  struct Case {
    const char* content;
    std::vector<PathPaint> paths;
  };
  // Boxes are padded by 1 on each side after the transform: under the scale of 2, the rectangle 1
  // to 11 becomes 2 to 22, then 1 to 23. Curve control points count as corners, so the box may be
  // larger than the curve. Segments lacking operands add nothing, as with 1 l and the three-number
  // re. The first index is that of the operator that began the path, the second that of the one
  // that ended it. A clipping path is flagged even when it is also filled.
  const Case cases[] = {
      {"0 0 m 10 10 l W n", {{0, 3, {-1, -1, 11, 11}, true}}},
      {"0 0 10 10 re f", {{0, 1, {-1, -1, 11, 11}, false}}},
      {"q 2 0 0 2 0 0 cm 1 1 10 10 re S Q", {{2, 3, {1, 1, 23, 23}, false}}},
      {"0 0 10 10 re W* f", {{0, 2, {-1, -1, 11, 11}, true}}},
      {"W f 0 0 10 10 re B*", {{2, 3, {-1, -1, 11, 11}, false}}},  // a paint without a path clears the clip
      {"n f 5 5 m 1 2 l h 0 9 20 -3 c s", {{2, 6, {-1, -4, 21, 10}, false}}},
      {"c f 0 0 m 1 1 2 2 3 v b", {{2, 4, {-1, -1, 3, 3}, false}}},  // an odd operand is skipped
      {"0 0 m 1 l 5 5 10 10 re 1 2 3 re F", {{0, 4, {-1, -1, 16, 16}, false}}},
  };
  for (const auto& c : cases) {
    Scan s;
    const ScanResult r = s.scan(c.content);
    ASSERT_EQ(r.paths.size(), c.paths.size()) << c.content;
    for (std::size_t i = 0; i < c.paths.size(); ++i) {
      EXPECT_EQ(r.paths[i].first_op_index, c.paths[i].first_op_index) << c.content;
      EXPECT_EQ(r.paths[i].op_index, c.paths[i].op_index) << c.content;
      expect_box(r.paths[i].bbox, c.paths[i].bbox, c.content);
      EXPECT_EQ(r.paths[i].clip_or_no_paint, c.paths[i].clip_or_no_paint) << c.content;
    }
  }
}

TEST(ContentScanner, FormThatOnlyWrapsOneImage) {
  struct Case {
    const char* what;
    const char* content;
    bool recognised;
  };
  // A path that only clips does not disqualify the form, because n paints nothing; any fill, text,
  // nested form or second image does. An inline image is rejected too: it has no object id to
  // return.
  const Case cases[] = {
      {"image under a clip", "q 0 0 1 1 re W n q 10 0 0 20 0 0 cm /Im1 Do Q Q", true},
      {"image and a filled box", "q 10 0 0 20 0 0 cm /Im1 Do Q 0 0 5 5 re f", false},
      {"two images", "/Im1 Do /Im1 Do", false},
      {"image and text", "/Im1 Do BT /F1 1 Tf (A) Tj ET", false},
      {"a nested form", "/Im1 Do /Fm2 Do", false},
      {"an inline image", "BI /W 1 /H 1 /BPC 8 /CS /G ID x EI", false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) {
    Scan s;
    // The form has no resources of its own and borrows those of the content that draws it.
    QPDFObjectHandle form = s.stream("<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>", c.content);
    // The draw's matrix is the starting matrix for the form's content, so the 10 by 20 image lands
    // at (100, 50) and reaches (110, 70).
    const FormDraw draw{"Fm9", 0, form.getObjGen(), Matrix{1, 0, 0, 1, 100, 50}};
    const auto found = scan_form_xobject(s.pdf, draw, s.resources);
    ASSERT_EQ(found.has_value(), c.recognised) << c.what;
    if (!found) continue;
    EXPECT_EQ(found->second, s.image.getObjGen()) << c.what;
    EXPECT_EQ(found->first.ctm, (Matrix{10, 0, 0, 20, 100, 50})) << c.what;
    expect_box(found->first.bbox, {100, 50, 110, 70}, c.what);
  }
  Scan s;
  // A form object that is missing, or is no stream.
  EXPECT_FALSE(scan_form_xobject(s.pdf, FormDraw{"X", 0, QPDFObjGen(999, 0), {}}, s.resources));
  // F1 exists in the document but is a plain dictionary, so the lookup finds an object and must
  // still return nothing.
  const QPDFObjGen font = s.resources.getKey("/Font").getKey("/F1").getObjGen();
  EXPECT_FALSE(scan_form_xobject(s.pdf, FormDraw{"X", 0, font, {}}, s.resources));
}

}  // namespace
}  // namespace norvane::core
