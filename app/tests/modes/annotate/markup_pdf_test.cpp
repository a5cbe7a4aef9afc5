// Reading markups from annotation dictionaries and writing them back, through QPDF.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include <qpdf/QPDF.hh>

#include "modes/annotate/annotated_pdf.h"
#include "modes/annotate/markup_geometry.h"
#include "modes/annotate/markup_read.h"
#include "modes/annotate/markup_write.h"

namespace norvane {
namespace {

using namespace std::string_literals;
using test::annotated_pdf;
using test::QpdfView;

// Opens the bytes in QPDF and returns the first page's markups. The page count is checked with
// EXPECT, which lets the test run on, so the empty case is handled before indexing. The result is
// a copy and outlives the view.
std::vector<Markup> read_page(const std::vector<std::uint8_t>& bytes) {
  QpdfView view(bytes);
  PageMarkups all = read_markups(*view.pdf);
  EXPECT_EQ(all.size(), 1u);
  return all.empty() ? std::vector<Markup>{} : all[0];
}

// The brackets make the dictionary the only entry of the Annots array. If nothing was read, at()
// throws, which fails the test instead of reading past the end.
Markup read_one(const std::string& dict) { return read_page(annotated_pdf("[" + dict + "]")).at(0); }

TEST(ReadMarkups, EveryEntryKeepsItsPosition) {
  // The extra objects are numbered from 4 in the order given: 4 is the link, 5 the highlight and 6
  // the popup. So 99 refers to nothing, and the last entry is a plain number.
  const auto bytes =
      annotated_pdf("[4 0 R null 5 0 R 6 0 R 99 0 R 7]",
                    {"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>",
                     "<< /Type /Annot /Subtype /Highlight /Rect [100 200 50 20] /QuadPoints [1 2 3 4 5 6 "
                     "7 8 9 10 11 12] /C [1 1 0] /AP << /N 6 0 R >> >>",
                     "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 5 0 R >>"});
  const std::vector<Markup> page = read_page(bytes);
  ASSERT_EQ(page.size(), 6u);
  // Entries that aren't annotations still take a place, so an index is a position in the Annots
  // array and not a count of the usable markups.
  for (std::size_t i = 0; i < page.size(); ++i) EXPECT_EQ(page[i].index, i);
  EXPECT_EQ(page[0].subtype, "Link");
  // The null entry gives a markup with an empty subtype and the default values.
  EXPECT_EQ(page[1].subtype, "");
  EXPECT_EQ(page[1].width, 1);
  EXPECT_EQ(page[1].text_size, 12);
  EXPECT_FALSE(page[1].colour);
  const Markup& hl = page[2];
  EXPECT_EQ(hl.subtype, "Highlight");
  // The corners are sorted on each axis: x 100 and 50 become 50 to 100, y 200 and 20 become 20 to
  // 200.
  EXPECT_EQ(hl.rect, (std::array<float, 4>{50, 20, 100, 200}));
  ASSERT_EQ(hl.quad_points.size(), 1u);  // the last four numbers are dropped
  EXPECT_EQ(hl.quad_points[0][7], 8);
  EXPECT_EQ(hl.colour, (Rgb{1, 1, 0}));
  // N refers to a plain dictionary here, not to a stream, and still counts as an appearance.
  EXPECT_TRUE(hl.has_appearance);
  EXPECT_EQ(page[3].subtype, "Popup");
  EXPECT_EQ(page[4].subtype, "");  // a reference to a missing object
  EXPECT_EQ(page[5].subtype, "");  // a number
}

// A note without an appearance is PDFium's icon, 20 points square up and right from the
// first corner its rectangle gives, whatever the rectangle's size and order: it is
// found, selected and framed there.
TEST(ReadMarkups, ANoteWithoutAppearanceIsWhereItsIconIsDrawn) {
  using Box = std::array<float, 4>;
  // A nullopt means no icon. In the second case the sorted rectangle would start at (100, 400),
  // but the icon starts at the corner written first, (300, 500), and ends at (320, 520).
  const std::pair<std::string, std::optional<Box>> cases[] = {
      {"<< /Subtype /Text /Rect [170.08 785.2 172.91 782.36] >>", Box{170.08f, 785.2f, 170.08f + 20, 785.2f + 20}},
      {"<< /Subtype /Text /Rect [300 500 100 400] >>", Box{300, 500, 320, 520}},
      {"<< /Subtype /Text /Rect [100 400 300 500] /AP << /N 4 0 R >> >>", std::nullopt},  // its own appearance
      {"<< /Subtype /Square /Rect [100 400 300 500] >>", std::nullopt},
  };
  for (const auto& [dict, icon] : cases) {
    SCOPED_TRACE(dict);
    // The form becomes object 4, which the third case names as its appearance. The other cases
    // leave it unused.
    const std::vector<Markup> page =
        read_page(annotated_pdf("[" + dict + "]", {"<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>"}));
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].icon, icon);
    // The bounds are the icon's box when there is one, and otherwise the markup's own rectangle.
    EXPECT_EQ(markup_bounds(page[0]), icon.value_or(page[0].rect));
  }
}

TEST(ReadMarkups, ValuesAndTheirDefaults) {
  // A rectangle needs exactly four numbers. With five, none of them is used and it stays all zero.
  EXPECT_EQ(read_one("<< /Subtype /Square /Rect [1 2 3 4 5] >>").rect, (std::array<float, 4>{0, 0, 0, 0}));
  // The number of components picks the colour space: four are CMYK, so full black ink gives RGB
  // zero, and one is a grey repeated in all three channels. Two match no space and give no colour.
  EXPECT_EQ(read_one("<< /Subtype /Square /C [0 0 0 1] >>").colour, (Rgb{0, 0, 0}));
  EXPECT_EQ(read_one("<< /Subtype /Square /C [0.2] >>").colour, (Rgb{0.2f, 0.2f, 0.2f}));
  EXPECT_FALSE(read_one("<< /Subtype /Square /C [1 0] >>").colour);
  // The width in BS wins over Border, even when it is 0. Border's third number is used only if BS
  // has no W, and with neither the width is 1.
  EXPECT_EQ(read_one("<< /Subtype /Square /BS << /W 0 >> /Border [0 0 3] >>").width, 0);
  EXPECT_EQ(read_one("<< /Subtype /Square /BS << /S /D >> /Border [0 0 3] >>").width, 3);
  EXPECT_EQ(read_one("<< /Subtype /Square >>").width, 1);
  // A CA of the wrong type reads as 0, while a missing CA means fully opaque.
  EXPECT_EQ(read_one("<< /Subtype /Highlight /CA /Half >>").opacity, 0);
  EXPECT_EQ(read_one("<< /Subtype /Highlight >>").opacity, 1);
  // Coordinates are taken in pairs, so the 3 without a partner is dropped. An empty stroke and an
  // entry that isn't an array both stay as empty strokes, which keeps the count at three.
  const Markup ink = read_one("<< /Subtype /Ink /InkList [[1 2 3] [ ] 7] >>");
  ASSERT_EQ(ink.ink_list.size(), 3u);
  EXPECT_EQ(ink.ink_list[0], (std::vector<MarkupPoint>{{1, 2}}));
  EXPECT_TRUE(ink.ink_list[1].empty());
  EXPECT_TRUE(ink.ink_list[2].empty());
  // The arrow is judged by the second name of LE, the line's end. An LE that is a single name
  // instead of an array gives no arrow.
  const Markup line = read_one("<< /Subtype /Line /L [1 2 3 4] /LE [/None /OpenArrow] >>");
  EXPECT_EQ(line.line, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_TRUE(line.arrow);
  EXPECT_FALSE(read_one("<< /Subtype /Line /L [1 2 3] /LE [/None /Circle] >>").line);
  EXPECT_FALSE(read_one("<< /Subtype /Line /LE /ClosedArrow >>").arrow);
  EXPECT_FALSE(read_one("<< /Subtype /Square /AP << /D 1 >> >>").has_appearance);

  struct DaCase {
    const char* dict;
    float size;
    Rgb colour;
  };
  // A size of 0 falls back to 12. Later operators win: in the third case a g without a number
  // turns the blue to black. In the last, an rg without three numbers leaves the green alone. C
  // doesn't set the text colour, so the fourth case stays black.
  const DaCase das[] = {
      {"<< /Subtype /FreeText /DA (/Helv 0 Tf 1 0 0 rg) >>", 12, {1, 0, 0}},
      {"<< /Subtype /FreeText /DA (/Helv 9 Tf 0.5 g) >>", 9, {0.5f, 0.5f, 0.5f}},
      {"<< /Subtype /FreeText /DA (0 0 1 rg /Helv 9 Tf g) >>", 9, {0, 0, 0}},
      {"<< /Subtype /FreeText /C [1 0 0] >>", 12, {0, 0, 0}},
      {"<< /Subtype /FreeText /DA (/Helv 11 Tf 0 0 0 1 k) >>", 11, {0, 0, 0}},
      {"<< /Subtype /FreeText /DA (/Helv\t10.5\nTf 0 1 0 rg x rg) >>", 10.5f, {0, 1, 0}},
  };
  for (const DaCase& c : das) {
    SCOPED_TRACE(c.dict);
    const Markup m = read_one(c.dict);
    EXPECT_EQ(m.text_size, c.size);
    EXPECT_EQ(m.colour, c.colour);
  }
  // DA is read for FreeText but not for a square, which keeps the default size of 12.
  EXPECT_EQ(read_one("<< /Subtype /Square /DA (/Helv 9 Tf) >>").text_size, 12);
}

TEST(ReadMarkups, TextStrings) {
  // The s suffix keeps the zero bytes. A plain literal would end at the first one when it is
  // converted to a string.
  EXPECT_EQ(decode_pdf_text("\xFE\xFF\x00\x48\x00\x69"s), "Hi");
  EXPECT_EQ(decode_pdf_text("\xFE\xFF"), "");
  // Half a UTF-16 unit at the end is dropped.
  EXPECT_EQ(decode_pdf_text("\xFE\xFF\x00"s), "");
  // D83D and DE00 are a surrogate pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A low surrogate
  // alone, as in the next check, becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(decode_pdf_text(std::string("\xFE\xFF\xD8\x3D\xDE\x00\x00\x41", 8)), "😀A");
  EXPECT_EQ(decode_pdf_text("\xFE\xFF\xDC\x00"s), "\xEF\xBF\xBD");
  // EF BB BF marks the string as UTF-8 and is removed. The byte FF can't occur in UTF-8 and
  // becomes U+FFFD.
  EXPECT_EQ(decode_pdf_text("\xEF\xBB\xBFok\xFF"), "ok\xEF\xBF\xBD");
  EXPECT_EQ(decode_pdf_text("H\xE9"), "Hé");
  // Without a byte-order mark the string is PDFDocEncoded.
  EXPECT_EQ(decode_pdf_text("\xA0\x35 \x85 \x8Dok\x8E \x80"), "€5 – “ok” •");
  EXPECT_EQ(read_one("<< /Subtype /Text /Contents <FEFF00480069> /T (Ann) >>").contents, "Hi");
  EXPECT_EQ(read_one("<< /Subtype /Text /T <48E9> >>").author, "Hé");
}

TEST(ReadMarkups, PagesAnnotationReferencesAndParents) {
  // Annots is a reference to object 4, an array whose first entry is an inline dictionary. Objects
  // 5 to 7 are the note and the two popups, and the page itself is object 3.
  QpdfView view(annotated_pdf(
      "4 0 R", {"[<< /Subtype /Square /Rect [0 0 5 5] >> 5 0 R]", "<< /Subtype /Text /Rect [0 0 5 5] /Popup 6 0 R >>",
                "<< /Subtype /Popup /Parent 5 0 R >>", "<< /Subtype /Popup /Parent 6 0 R >>"}));
  QPDF& pdf = *view.pdf;
  ASSERT_TRUE(page_object_id(pdf, 0));
  EXPECT_EQ(page_object_id(pdf, 0)->getObj(), 3);
  // Page numbers are passed from 0, but the messages count from 1.
  EXPECT_EQ(page_object_id(pdf, 1).error(), "There's no page 2.");
  EXPECT_EQ(page_object_id(pdf, 4).error(), "There's no page 5.");
  // This changes the document as well as reading it: inline annotations become objects of their
  // own, and Annots becomes a direct array of references to them.
  auto refs = page_annot_refs(pdf, *page_object_id(pdf, 0));
  ASSERT_TRUE(refs);
  ASSERT_EQ(refs->size(), 2u);
  EXPECT_TRUE((*refs)[0].isIndirect());
  EXPECT_GT((*refs)[0].getObjectID(), 7);  // the inline dictionary became a new object
  EXPECT_EQ((*refs)[1].getObjectID(), 5);
  QPDFObjectHandle annots = pdf.getObject(3, 0).getKey("/Annots");
  EXPECT_FALSE(annots.isIndirect());
  EXPECT_EQ(annots.unparse(), "[ " + std::to_string((*refs)[0].getObjectID()) + " 0 R 5 0 R ]");
  // The parent comes first and the child second. Object 6 names 5 as its Parent, object 7 names 6,
  // and object 40 doesn't exist, which answers false and is no error.
  EXPECT_TRUE(annot_parent_is(pdf, QPDFObjGen(5, 0), QPDFObjGen(6, 0)));
  EXPECT_FALSE(annot_parent_is(pdf, QPDFObjGen(5, 0), QPDFObjGen(7, 0)));
  EXPECT_FALSE(annot_parent_is(pdf, QPDFObjGen(5, 0), QPDFObjGen(40, 0)));

  // A missing or malformed Annots becomes an empty direct array.
  QpdfView none(annotated_pdf("/Nothing"));
  auto empty = page_annot_refs(*none.pdf, QPDFObjGen(3, 0));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(none.pdf->getObject(3, 0).getKey("/Annots").unparse(), "[ ]");
}

// The dictionary written for a markup, as QPDF prints it, with its date replaced.
std::string written(QPDF& pdf, const Markup& m, QPDFObjectHandle dict = QPDFObjectHandle::newDictionary(),
                    bool appearance = false) {
  // A QPDFObjectHandle copy shares its dictionary, so a caller that passes its own sees these
  // changes and can write to it again.
  write_markup_dict(pdf, dict, m, appearance);
  // "D:", fourteen digits and "Z" make 17 characters. The clock's value is then replaced so that
  // the whole dictionary can be compared as text.
  EXPECT_EQ(dict.getKey("/M").getStringValue().size(), 17u);
  dict.replaceKey("/M", QPDFObjectHandle::newString("date"));
  return dict.unparse();
}

TEST(WriteMarkupDict, KeysOfEveryKind) {
  QPDF pdf;
  pdf.emptyPDF();
  Markup hl;
  hl.subtype = "Highlight";
  hl.rect = {10.12345f, 20, 110, 40.0004f};
  hl.colour = Rgb{1, 1, 0};
  hl.opacity = 0.55f;
  hl.quad_points = {{10, 40, 110, 40, 10, 20, 110, 20}};
  QPDFObjectHandle hd = QPDFObjectHandle::newDictionary();
  write_markup_dict(pdf, hd, hl, true);
  EXPECT_EQ(hd.getKey("/Rect").unparse(), "[ 10 20 110 40 ]");  // grown to hold the quads
  EXPECT_EQ(hd.getKey("/C").unparse(), "[ 1 1 0 ]");
  EXPECT_EQ(hd.getKey("/QuadPoints").unparse(), "[ 10 40 110 40 10 20 110 20 ]");
  EXPECT_EQ(hd.getKey("/CA").unparse(), "0.55");
  QPDFObjectHandle form = hd.getKey("/AP").getKey("/N");
  ASSERT_TRUE(form.isStream());
  EXPECT_TRUE(form.isIndirect());
  EXPECT_EQ(form.getDict().getKey("/BBox").unparse(), hd.getKey("/Rect").unparse());
  EXPECT_EQ(form.getDict().getKey("/Subtype").unparse(), "/Form");
  EXPECT_EQ(form.getDict().getKey("/FormType").unparse(), "1");
  EXPECT_EQ(form.getDict().getKey("/Resources").getKey("/ExtGState").getKey("/GS0").getKey("/BM").unparse(),
            "/Multiply");
  // The quad lists its top corners first and then the bottom ones, each from left to right. The
  // path goes around the box instead: taken in the listed order, the corners would cross.
  EXPECT_EQ(test::stream_text(form), "/GS0 gs 1 1 0 rg\n10 20 m 110 20 l 110 40 l 10 40 l h f\n");

  Markup under = hl;
  // Without an appearance the rectangle isn't grown to the quads, so 10.12345 stays and is rounded
  // to three decimals. The copied opacity isn't written for an underline.
  under.subtype = "Underline";
  EXPECT_EQ(written(pdf, under),
            "<< /C [ 1 1 0 ] /M (date) /QuadPoints [ 10 40 110 40 10 20 110 20 ] /Rect [ 10.123 20 110 40 ] >>");

  Markup line;
  line.subtype = "Line";
  line.rect = {0, 0, 10, 10};
  line.line = std::array<float, 4>{1, 2, 3, 4};
  line.arrow = true;
  line.width = 2.5f;
  QPDFObjectHandle ld = QPDFObjectHandle::newDictionary();
  EXPECT_EQ(written(pdf, line, ld),
            "<< /BS << /S /S /Type /Border /W 2.5 >> /C [ 0 0 0 ] /IC [ 0 0 0 ] /L [ 1 2 3 4 ] /LE [ /None "
            "/ClosedArrow ] /M (date) /Rect [ 0 0 10 10 ] >>");
  // The same dictionary is written again. LE is set back to two None names, and IC stays black
  // while C turns red.
  line.arrow = false;
  line.colour = Rgb{1, 0, 0};
  EXPECT_EQ(written(pdf, line, ld),
            "<< /BS << /S /S /Type /Border /W 2.5 >> /C [ 1 0 0 ] /IC [ 0 0 0 ] /L [ 1 2 3 4 ] /LE [ /None /None ] "
            "/M (date) /Rect [ 0 0 10 10 ] >>");
  Markup no_ends = line;
  // Without its end points a line gets neither L nor an appearance, even though one is asked for.
  no_ends.line.reset();
  QPDFObjectHandle nd = QPDFObjectHandle::newDictionary();
  write_markup_dict(pdf, nd, no_ends, true);
  EXPECT_FALSE(nd.hasKey("/L"));
  EXPECT_FALSE(nd.hasKey("/AP"));
  EXPECT_TRUE(nd.hasKey("/LE") && nd.hasKey("/BS"));

  Markup box;
  box.subtype = "FreeText";
  box.rect = {0, 0, 50, 20};
  box.text_size = 14;
  box.contents = "Hi";
  // The dictionary starts with a C, which writing a FreeText removes, and a Type, which it keeps.
  // The text colour goes into DA, black if none is set.
  QPDFObjectHandle bd = QPDFObjectHandle::parse("<< /C [1 0 0] /Type /Annot >>");
  EXPECT_EQ(written(pdf, box, bd),
            "<< /BS << /Type /Border /W 0 >> /Border [ 0 0 0 ] /Contents (Hi) /DA (/Helv 14 Tf 0 0 0 rg) /M (date) "
            "/Q 0 /Rect [ 0 0 50 20 ] /Type /Annot >>");
  box.text_size = 10.5f;
  box.colour = Rgb{0, 0, 1};
  write_markup_dict(pdf, bd, box, false);
  EXPECT_EQ(bd.getKey("/DA").getStringValue(), "/Helv 10.5 Tf 0 0 1 rg");

  Markup note;
  note.subtype = "Text";
  note.contents = "plain";
  QPDFObjectHandle td = QPDFObjectHandle::newDictionary();
  write_markup_dict(pdf, td, note, false);
  EXPECT_EQ(td.getKey("/Contents").unparse(), "(plain)");
  // One character outside ASCII turns the whole string into UTF-16 with a byte-order mark.
  note.contents = "é";
  write_markup_dict(pdf, td, note, false);
  EXPECT_EQ(td.getKey("/Contents").getStringValue(), "\xFE\xFF\x00\xE9"s);

  // A squiggly gets only its date and rectangle. Its colour, its quads and the requested
  // appearance are all left out.
  Markup squiggly;
  squiggly.subtype = "Squiggly";
  squiggly.colour = Rgb{1, 0, 0};
  squiggly.quad_points = {{}};
  QPDFObjectHandle sd = QPDFObjectHandle::newDictionary();
  EXPECT_EQ(written(pdf, squiggly, sd, true), "<< /M (date) /Rect [ 0 0 0 0 ] >>");
}

TEST(WriteMarkupDict, DatesAndTextStrings) {
  using namespace std::chrono;
  EXPECT_EQ(pdf_date(sys_days{year{2025} / 3 / 4} + hours{5} + minutes{6} + seconds{7}), "D:20250304050607Z");
  // Times before 1970 are written as the start of 1970.
  EXPECT_EQ(pdf_date(sys_days{year{1969} / 12 / 31}), "D:19700101000000Z");
  EXPECT_EQ(pdf_date_now().size(), 17u);
  EXPECT_EQ(encode_pdf_text("Ann").unparse(), "(Ann)");
  EXPECT_EQ(encode_pdf_text("a😀").getStringValue(), std::string("\xFE\xFF\x00\x61\xD8\x3D\xDE\x00", 8));
}

}  // namespace
}  // namespace norvane
