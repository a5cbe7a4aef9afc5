/*
 * Tests the building blocks of the sample documents from the bottom up: number and string
 * formatting, the drawing functions that append operators to a content string, paragraph layout,
 * and the objects that make a whole file. The drawing tests compare exact text, so a change in
 * rounding, font metrics or operator order shows at once. The object tests inspect the document in
 * memory, and one also writes it out and reads it back with QPDF. Object numbers follow the order
 * of creation, which the expected references rely on.
 */
#include <gtest/gtest.h>

#include <functional>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "samples/sample_writer.h"

namespace norvane {
namespace {

TEST(SampleNum, Table) {
  const std::pair<float, const char*> cases[] = {
      {612, "612"},
      {278.4f, "278.4"},
      {0.99994516f, "1"},
      {0.010471784f, "0.01"},
      {-0.010471784f, "-0.01"},
      {-0.0001f, "0"},
      {-0.0f, "0"},
      {0.0f, "0"},
      {0.0005f, "0.001"},
      {0.0625f, "0.062"},
      {16.8f, "16.8"},
      {118.66667f, "118.667"},
      {10000000, "10000000"},
      {0.94f, "0.94"},
      {-12.5f, "-12.5"},
      {1.0f / 3.0f, "0.333"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(sample_num(value), text) << value;
}

TEST(SampleNum, NeverTrailingZeroPointOrMinusZero) {
  // Dividing by 997 gives values from about -20.06 to 20.06 with long fractions, so the rounding
  // meets many different endings.
  for (int i = -20000; i <= 20000; i += 7) {
    const std::string t = sample_num(static_cast<float>(i) / 997.0f);
    ASSERT_FALSE(t.empty());
    EXPECT_NE(t, "-0");
    EXPECT_NE(t.back(), '.') << t;
    // Whole numbers such as 10 may end in zero; the rule applies only after a decimal point.
    if (t.find('.') != std::string::npos) {
      EXPECT_NE(t.back(), '0') << t;
    }
  }
}

// One character without a WinAnsi code sends the whole string to the ASCII fallback, which drops
// even é and leaves two spaces in "caf  tea". Parentheses and backslashes pass through unchanged
// here; they are escaped when a text line is drawn.
TEST(SamplePdfString, Table) {
  const std::pair<const char*, std::string> cases[] = {
      {"city\u2019s", "city\x92s"},
      {"caf\u00e9 \u2260 tea", "caf  tea"},  // é has a code, ≠ has none: both go
      {"Plain (ASCII) text \\ 123", "Plain (ASCII) text \\ 123"},
      {"line\nfeed", "line\nfeed"},  // no WinAnsi form: the ASCII fallback keeps it
      {"\u2014", "\x97"},
      {"", ""},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(sample_pdf_string(text), bytes) << text;
}

TEST(SamplePrimitives, OneLineEach) {
  struct Case {
    std::function<void(std::string&)> draw;
    const char* line;
  };
  // A few cases show how arguments turn into operators. The image at 72, 400 sized 468 by 240
  // becomes the matrix 468 0 0 240 72 400. A corner radius of 0 still writes its four curves, each
  // shrunk to a single point, and the rectangle 10, 20, 30, 40 ends at x 40 and y 60.
  const Case cases[] = {
      {[](std::string& c) { sample_rect_fill(c, 0, 0, 936, 278.4f); }, "0 0 936 278.4 re f\n"},
      {[](std::string& c) {
         sample_fill_rgb(c, {0.35f, 0.55f, 0.3f});
       },
       "0.35 0.55 0.3 rg\n"},
      {[](std::string& c) { sample_fill_gray(c, 0.94f); }, "0.94 g\n"},
      {[](std::string& c) { sample_place_image(c, 72, 400, 468, 240); }, "q 468 0 0 240 72 400 cm /Im1 Do Q\n"},
      {[](std::string& c) { sample_rule(c, 190, 324, 400, 324, 0.5f); }, "0.5 G 1 w 190 324 m 400 324 l S\n"},
      {[](std::string& c) { sample_rounded_rect(c, 10, 20, 30, 40, 0); },
       "10 20 m 40 20 l 40 20 40 20 40 20 c 40 60 l 40 60 40 60 40 60 c 10 60 l 10 60 10 60 10 60 c 10 20 l "
       "10 20 10 20 10 20 c h f\n"},
      {[](std::string& c) {
         sample_text_line(c, SampleFont::HelveticaBold, 11, 72, 762.53f, "ANNUAL REPORT 2026", {1, 1, 1}, 1.5f);
       },
       "BT /F2 11 Tf 1 1 1 rg 1.5 Tc 1 0 0 1 72 762.53 Tm (ANNUAL REPORT 2026) Tj ET\n"},
      {[](std::string& c) {
         sample_text_line(c, SampleFont::TimesBold, 9, 1, 2, "a(b)\\c city\u2019s", {0, 0, 0}, 0);
       },
       "BT /F5 9 Tf 0 0 0 rg 0 Tc 1 0 0 1 1 2 Tm (a\\(b\\)\\\\c city\x92s) Tj ET\n"},
  };
  for (const auto& c : cases) {
    // Starts with some text so that a function that replaces the content instead of adding to it
    // fails.
    std::string content = "x\n";
    c.draw(content);
    EXPECT_EQ(content, std::string("x\n") + c.line);
  }
}

// The first two numbers are the lower left corner of the disc's box, not its centre. The centre is
// 748.8 + 30 = 778.8 and 374.4 + 30 = 404.4, so the path starts at x 808.8 and passes the top, the
// left and the bottom before it closes.
TEST(SamplePrimitives, DiscStartsRightAndReachesItsRadius) {
  std::string c;
  sample_disc(c, 748.8f, 374.4f, 60, 60);
  EXPECT_EQ(c.rfind("808.8 404.4 m ", 0), 0u) << c;
  for (const char* extreme : {" 778.8 434.4 c", " 748.8 404.4 c", " 778.8 374.4 c", " 808.8 404.4 c h f\n"}) {
    EXPECT_NE(c.find(extreme), std::string::npos) << extreme << " in " << c;
  }
}

// Splits at newlines and drops them. Expects the last line to end in a newline too, as the drawing
// functions write it; empty content gives no lines.
std::vector<std::string> lines_of(const std::string& content) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < content.size()) {
    const std::size_t nl = content.find('\n', at);
    out.push_back(content.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

const char* kBody =
    "The garden had its best season yet. Forty-two families tended plots along the river path, and the new rain "
    "barrels kept every bed watered through the dry weeks of July. Volunteers built three raised beds for members "
    "who use wheelchairs, and the school group planted a pollinator strip that drew bees and butterflies all "
    "summer.";

// The box's top is 520 + 180 = 700, and the first baseline lies 0.917 × 11.5 = 10.545 below it, at
// 689.455. Later lines follow about 17 points apart. The font is written as 12.593, larger than
// the 11.5 asked for.
TEST(SampleParagraph, BodyTextBreaksAndBaselines) {
  std::string c;
  sample_paragraph(c, kBody, 520, 180, 11.5f);
  const auto lines = lines_of(c);
  ASSERT_EQ(lines.size(), 4u);
  const char* baselines[] = {"689.455", "672.454", "655.454", "638.454"};
  for (int i = 0; i < 4; ++i) {
    // Position 0 makes this a prefix test: font, colour and place must open the line.
    EXPECT_EQ(
        lines[i].rfind(std::string("BT /F3 12.593 Tf 0.15 0.15 0.15 rg 0 Tc 1 0 0 1 72 ") + baselines[i] + " Tm (", 0),
        0u)
        << lines[i];
  }
  // The line ends fix where the words wrap, which depends on the measured width of the text.
  EXPECT_NE(lines[0].find("along the river path, and) Tj ET"), std::string::npos);
  EXPECT_NE(lines[1].find("Volunteers built) Tj ET"), std::string::npos);
  EXPECT_NE(lines[2].find("the school group planted a) Tj ET"), std::string::npos);
}

// The same rule for the first line with other numbers: 90 + 600 - 0.917 × 11 = 679.913.
TEST(SampleParagraph, DoubleBodyInTheChaptersBox) {
  std::string c;
  sample_paragraph(c, std::string(kBody) + " " + kBody, 90, 600, 11);
  const auto lines = lines_of(c);
  ASSERT_EQ(lines.size(), 7u);
  const char* baselines[] = {"679.913", "663.522", "647.13", "630.739", "614.347", "597.956", "581.565"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_NE(lines[i].find(std::string("BT /F3 12.045 Tf 0.15 0.15 0.15 rg 0 Tc 1 0 0 1 72 ") + baselines[i] + " Tm"),
              std::string::npos)
        << lines[i];
  }
  // The smaller size leaves room for one more word, "the", than the same text at 11.5.
  EXPECT_NE(lines[0].find("along the river path, and the) Tj"), std::string::npos);
  // The second copy runs on in the same line after "summer.", since only a space joins the two.
  EXPECT_NE(lines[3].find("summer. The garden had its best season yet. Forty-two families) Tj"), std::string::npos);
}

TEST(SampleParagraph, OtherReportParagraphs) {
  struct Case {
    const char* text;
    float bottom, height;
    std::size_t lines;
    const char* first_line_end;
  };
  const Case cases[] = {
      {"Income came from plot fees, the spring plant sale and a grant from the city\u2019s parks fund. Most of it "
       "went to water, tools and the new beds.",
       640, 60, 2, "parks fund.) Tj ET"},
      {"Fill in this form to join for the 2027 season. Plots are given out in the order forms arrive.", 670, 40, 1,
       "forms arrive.) Tj ET"},
      {"Plots for next season are given out in February. Bring your own gloves; the shed has spades, forks and two "
       "wheelbarrows.",
       420, 80, 2, nullptr},
  };
  for (const auto& k : cases) {
    std::string c;
    sample_paragraph(c, k.text, k.bottom, k.height, 11.5f);
    const auto lines = lines_of(c);
    ASSERT_EQ(lines.size(), k.lines) << k.text;
    // A null entry means that only the number of lines is checked for that text.
    if (k.first_line_end) {
      EXPECT_NE(lines[0].find(k.first_line_end), std::string::npos) << lines[0];
    }
  }
}

TEST(SampleParagraph, EdgeCases) {
  std::string c;
  sample_paragraph(c, "", 0, 600, 11);
  // Empty text adds nothing, not even an empty text operator.
  EXPECT_EQ(c, "");
  sample_paragraph(c, "Too low for one line", 100, 10, 11);  // 0.917 × 11 > 10
  EXPECT_EQ(c, "");
  // A word wider than the box is neither split nor dropped: it gets a line of its own and the next
  // word starts a new one.
  const std::string giant(120, 'W');
  const auto lines = sample_paragraph_lines(giant + " next word", 11);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], giant);
  EXPECT_EQ(lines[1], "next word");
  // Two spaces inside a line stay as they are; the text is not tidied.
  EXPECT_EQ(sample_paragraph_lines("a  b", 11), (std::vector<std::string>{"a  b"}));
}

// --- Objects ---------------------------------------------------------------------

// The written bytes, read back with QPDF.
struct ReadBack {
  // Must stay declared before q, which reads from this memory for as long as it lives.
  std::string bytes;
  QPDF q;
  explicit ReadBack(const PdfBytes& b) : bytes(b.begin(), b.end()) {
    // A file with a broken cross-reference table has to fail here rather than be repaired on
    // reading.
    q.setAttemptRecovery(false);
    q.processMemoryFile("sample.pdf", bytes.data(), bytes.size());
  }
};

TEST(SampleObjects, PageTreeNumberingAndResources) {
  pdf::Document doc;
  std::vector<SamplePage> pages(2);
  pages[0].content = "0 g\n";
  // The run of spaces shrinks well, so this page's content gets compressed while the four bytes of
  // the first page do not.
  pages[1].content = std::string(300, ' ') + "0 g\n";
  // No object 99 exists in this document; the reference is passed into the resources as given.
  pages[1].xobjects = {{"Im1", pdf::Ref{99}}};
  const auto refs = sample_page_tree(doc, std::move(pages));
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].num, 8u);  // tree 1, fonts 2–6, content 7, page 8
  EXPECT_EQ(refs[1].num, 10u);
  const pdf::Dict* page1 = doc.get_dict(refs[0]);
  ASSERT_NE(page1, nullptr);
  EXPECT_EQ(pdf::to_text(*page1->get("Resources")),
            "<< /Font << /F1 2 0 R /F2 3 0 R /F3 4 0 R /F4 5 0 R /F5 6 0 R >> >>");
  EXPECT_EQ(pdf::to_text(*doc.get_dict(refs[1])->get("Resources")->as<pdf::Dict>()->get("XObject")),
            "<< /Im1 99 0 R >>");
  EXPECT_EQ(doc.get_stream(pdf::Ref{7})->dict.get("Filter"), nullptr);  // 4 bytes: not worth compressing
  EXPECT_NE(doc.get_stream(pdf::Ref{9})->dict.get("Filter"), nullptr);
  // The catalog is made after the last page, object 10, and so gets number 11.
  EXPECT_EQ(pdf::to_text(*doc.trailer().get("Root")), "11 0 R");
  EXPECT_EQ(pdf::to_text(*doc.get_dict(pdf::Ref{1})), "<< /Type /Pages /Kids [8 0 R 10 0 R] /Count 2 >>");
}

TEST(SampleObjects, EmptyDocumentAndInformation) {
  struct Case {
    std::optional<std::string> title;
    const char* info;
  };
  // Titles outside ASCII are written as UTF-16 in hex after the mark FEFF. U+1F600 does not fit in
  // 16 bits and becomes the pair D83D DE00.
  const Case cases[] = {
      {std::nullopt, "<< /Producer (Norvane) >>"},
      {std::string("Riverside \u2013 2026"),
       "<< /Producer (Norvane) /Title <FEFF0052006900760065007200730069006400650020201300200032003000320036> >>"},
      {std::string("\U0001F600"), "<< /Producer (Norvane) /Title <FEFFD83DDE00> >>"},
  };
  for (const auto& k : cases) {
    pdf::Document doc;
    sample_page_tree(doc, {});
    EXPECT_EQ(pdf::to_text(*doc.get_dict(pdf::Ref{1})), "<< /Type /Pages /Kids [] /Count 0 >>");
    auto bytes = sample_finish_doc(doc, k.title);
    ASSERT_TRUE(bytes);
    ReadBack p(*bytes);
    EXPECT_EQ(p.q.getAllPages().size(), 0u);
    auto info = p.q.getTrailer().getKey("/Info");
    // With no pages the numbers close up: page tree 1, fonts 2 to 6, catalog 7 and the information
    // dictionary 8.
    EXPECT_EQ(pdf::to_text(*doc.get(pdf::Ref{8})), k.info);
    if (k.title) {
      // The reader has to get the original title back, which checks the encoding from the other
      // side.
      EXPECT_EQ(info.getKey("/Title").getUTF8Value(), *k.title);
    }
  }
}

TEST(SampleObjects, ImageAndFormXObjects) {
  pdf::Document doc;
  // The bytes are stored as handed in and not examined: this text is no picture, yet it is kept
  // whole with /Length 8. Width, height and colour space come from the arguments alone.
  const pdf::Ref im = sample_jpeg_xobject(doc, "JPEGDATA", 936, 480, false);
  const pdf::Ref gray = sample_jpeg_xobject(doc, "J", 1275, 1650, true);
  EXPECT_EQ(pdf::to_text(doc.get_stream(im)->dict),
            "<< /Type /XObject /Subtype /Image /Width 936 /Height 480 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
            "/Filter /DCTDecode /Length 8 >>");
  EXPECT_EQ(doc.get_stream(im)->data, "JPEGDATA");
  EXPECT_NE(pdf::to_text(doc.get_stream(gray)->dict).find("/DeviceGray"), std::string::npos);
  // Width and height become the corner of a /BBox that starts at 0 0. Resources are written only
  // when a font is given, and the font is then always named /ZaDb.
  const pdf::Ref plain = sample_form_xobject(doc, 350, 22, "0 g\n", std::nullopt);
  const pdf::Ref with_font = sample_form_xobject(doc, 18, 18, "0 g\n", pdf::Ref{7});
  EXPECT_EQ(pdf::to_text(doc.get_stream(plain)->dict),
            "<< /Type /XObject /Subtype /Form /BBox [0.0 0.0 350.0 22.0] /Length 4 >>");
  EXPECT_EQ(pdf::to_text(doc.get_stream(with_font)->dict),
            "<< /Type /XObject /Subtype /Form /BBox [0.0 0.0 18.0 18.0] /Resources << /Font << /ZaDb 7 0 R >> >> "
            "/Length 4 >>");
}

}  // namespace
}  // namespace norvane
