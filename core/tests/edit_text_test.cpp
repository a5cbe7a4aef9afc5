/*
 * Tests writing text onto pages with the standard fonts. One helper builds a request with usable
 * defaults, another runs it on a fresh page and returns either the appended operators or the error
 * as one string, so tables of cases can compare both outcomes as plain text. The remaining tests
 * call add_texts on a loaded document, or go through apply_ops, to check fonts shared within a
 * page, page order, failing batches and inherited resources.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "edit_fixture.h"
#include "edits.h"

namespace norvane::core {
namespace {

using test::appended;

TextSpec text(std::string s, std::size_t page = 0) {
  TextSpec t;
  t.page = page;
  t.x = 72;
  t.y = 700;
  t.size = 12;
  t.text = std::move(s);
  return t;
}

// The one line `add_texts` appends for a text on a fresh page.
std::string line_of(const TextSpec& t) {
  auto pdf = test::load(test::make_pdf());
  auto added = add_texts(*pdf, {t});
  if (!added) return "error " + added.error().field + ": " + added.error().message;
  return appended(*pdf, 0);
}

TEST(AddTexts, WritesTheTextBlockAndOneFontPerPage) {
  auto pdf = test::load(test::make_pdf(2));
  TextSpec bold = text("World");
  bold.font = "Helvetica-Bold";
  // The texts for page 0 are written in list order, each in its own q ... Q block. No leading was
  // set, so 12 points gives 12 * 1.2 = 14.4 TL.
  auto added = add_texts(*pdf, {text("Hello"), bold, text("Again"), text("Other", 1)});
  ASSERT_TRUE(added.ok());
  EXPECT_EQ(added.value(), 4u);
  EXPECT_EQ(appended(*pdf, 0),
            "q BT /NorvaHelvetica 12 Tf 0.0000 0.0000 0.0000 rg 0 Tr 1 0 0 1 72 700 Tm 14.4 TL (Hello) Tj ET Q\n"
            "q BT /NorvaHelveticaBold 12 Tf 0.0000 0.0000 0.0000 rg 0 Tr 1 0 0 1 72 700 Tm 14.4 TL (World) Tj ET Q\n"
            "q BT /NorvaHelvetica 12 Tf 0.0000 0.0000 0.0000 rg 0 Tr 1 0 0 1 72 700 Tm 14.4 TL (Again) Tj ET Q\n");

  QPDFObjectHandle fonts0 = QPDFObjectHandle(pdf->getAllPages()[0]).getKey("/Resources").getKey("/Font");
  QPDFObjectHandle fonts1 = QPDFObjectHandle(pdf->getAllPages()[1]).getKey("/Resources").getKey("/Font");
  ASSERT_TRUE(fonts0.hasKey("/F1"));  // what the page had stays
  QPDFObjectHandle helv_bold = fonts0.getKey("/NorvaHelveticaBold");
  EXPECT_EQ(helv_bold.getKey("/BaseFont").getName(), "/Helvetica-Bold");
  EXPECT_EQ(helv_bold.getKey("/Encoding").getName(), "/WinAnsiEncoding");
  EXPECT_EQ(helv_bold.getKey("/FirstChar").getIntValue(), 32);
  EXPECT_EQ(helv_bold.getKey("/LastChar").getIntValue(), 255);
  // FirstChar 32 to LastChar 255 makes 224 entries, so the width of a character sits at its code
  // minus 32: H is 72, entry 40.
  ASSERT_EQ(helv_bold.getKey("/Widths").getArrayNItems(), 224);
  EXPECT_EQ(helv_bold.getKey("/Widths").getArrayItem('H' - 32).getIntValue(), 722);
  // Each page has its own font object, and a later operation reuses it.
  EXPECT_NE(fonts0.getKey("/NorvaHelvetica").getObjGen(), fonts1.getKey("/NorvaHelvetica").getObjGen());
  const std::size_t objects = pdf->getAllObjects().size();
  ASSERT_TRUE(add_texts(*pdf, {text("More")}).ok());
  EXPECT_EQ(pdf->getAllObjects().size(), objects + 1);  // the new content stream only
  EXPECT_EQ(QPDFObjectHandle(pdf->getAllPages()[0])
                .getKey("/Resources")
                .getKey("/Font")
                .getKey("/NorvaHelvetica")
                .getObjGen(),
            fonts0.getKey("/NorvaHelvetica").getObjGen());
}

TEST(AddTexts, OperatorsFollowTheRequest) {
  const auto with = [](std::function<void(TextSpec&)> change, std::string s = "ab") {
    TextSpec t = text(std::move(s));
    change(t);
    return line_of(t);
  };
  struct Case {
    std::string line, wanted;
  };
  // A newline becomes T*, and a trailing one leaves an empty last line. Balanced parentheses stay
  // bare; unmatched ones and backslashes are escaped. Characters are written as WinAnsi bytes: the
  // euro sign is 0x80, the curly quotes 0x93 and 0x94, the en dash 0x96. The expected literal is
  // split after the euro byte because the 5 would otherwise be read as another hex digit.
  const std::vector<Case> cases = {
      {with([](TextSpec&) {}, "a\nb"), "(a) Tj T* (b) Tj ET"},
      {with([](TextSpec&) {}, "a\n"), "(a) Tj T* () Tj ET"},
      {with([](TextSpec&) {}, ""), "TL () Tj ET"},
      {with([](TextSpec&) {}, "f(x) a)b c\\d"), "(f(x) a\\)b c\\\\d) Tj"},
      {with([](TextSpec&) {}, "(open"), "(\\(open) Tj"},
      {with([](TextSpec&) {}, "€5 “q” –"), std::string("(\x80"
                                                       "5 \x93q\x94 \x96) Tj")},
      {with([](TextSpec& t) {
         // The matrix is cos, sin, -sin, cos, then the position; for 90 degrees that is 0 1 -1 0,
         // with no rounding residue in the zeros.
         t.rotation = 90;
         t.x = 100;
         t.y = 200;
       }),
       "0 1 -1 0 100 200 Tm"},
      {with([](TextSpec& t) {
         t.rotation = 180;
         t.x = 100;
         t.y = 200;
       }),
       "-1 0 0 -1 100 200 Tm"},
      // "ab" in Helvetica at 10 points is 11.12 wide.
      {with([](TextSpec& t) {
         // Tz is a percentage: 22.24 / 11.12 = 2, so 200.
         t.size = 10;
         t.width = 22.24;
       }),
       "TL 200 Tz (ab) Tj"},
      {with([](TextSpec& t) {
         // 0.01 / 11.12 is about 0.09 percent, which is raised to the lower limit of 1.
         t.size = 10;
         t.width = 0.01;
       }),
       "TL 1 Tz (ab)"},
      {with([](TextSpec& t) {
         // 500 / 11.12 is about 4496 percent, cut to the upper limit of 1000. Further down, a
         // negative width writes no Tz at all, and a leading of 0 is kept rather than replaced by
         // the default.
         t.size = 10;
         t.width = 500;
       }),
       "TL 1000 Tz (ab)"},
      {with([](TextSpec& t) { t.width = 100; }, "a\n\nb"), "T* () Tj"},
      {with([](TextSpec& t) { t.width = -5; }), "TL (ab)"},
      {with([](TextSpec& t) { t.leading = 0; }), "Tm 0 TL"},
      {with([](TextSpec& t) { t.invisible = true; }), "rg 3 Tr"},
      {with([](TextSpec& t) {
         // Colour channels are not clamped to 1: a finite 1.5 is written as given.
         t.color = {1, 0.5, 1.5};
       }),
       "1.0000 0.5000 1.5000 rg"},
      {with([](TextSpec& t) {
         t.font = "Times-BoldItalic";
         t.size = 0.01;
       }),
       "/NorvaTimesBoldItalic 0.01 Tf"},
      {with([](TextSpec& t) {
         // 1999.99 is just under the size limit, which is itself refused. The tiny negative y
         // rounds to 0 and must not appear as -0.
         t.size = 1999.99;
         t.x = 72.00001;
         t.y = -0.00001;
       }),
       "1 0 0 1 72 0 Tm"},
  };
  for (const Case& c : cases) EXPECT_NE(c.line.find(c.wanted), std::string::npos) << c.line << "\nlacks " << c.wanted;
  // The empty middle line writes no scale of its own: only the outer lines do.
  const std::string three = with([](TextSpec& t) { t.width = 100; }, "a\n\nb");
  // The letter z occurs here only in Tz, so counting it counts the scale operators.
  EXPECT_EQ(std::count(three.begin(), three.end(), 'z'), 2);
}

TEST(AddTexts, RefusesBadFontsSizesCharactersAndNumbers) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  const auto with = [](std::function<void(TextSpec&)> change) {
    TextSpec t = text("ab");
    change(t);
    return line_of(t);
  };
  const std::string size_error = "error size: The text size must be between 0 and 2000 points.";
  struct Case {
    std::string got, wanted;
  };
  // Font names must match exactly, case included. Both ends of the size range are excluded, and a
  // NaN size gets the range message instead of the finite-number one. A tab or carriage return is
  // refused, though a newline is a line break.
  const std::vector<Case> cases = {
      {with([](TextSpec& t) { t.font = "helvetica"; }), "error font: “helvetica” isn’t one of the standard fonts."},
      {with([](TextSpec& t) { t.font = "Arial"; }), "error font: “Arial” isn’t one of the standard fonts."},
      {with([](TextSpec& t) {
         // Font and size are both bad here; the font is reported because it is checked first.
         t.font = "Symbol";
         t.size = 0;
       }),
       "error font: “Symbol” isn’t one of the standard fonts."},
      {with([](TextSpec& t) { t.size = 0; }), size_error},
      {with([](TextSpec& t) { t.size = 2000; }), size_error},
      {with([](TextSpec& t) { t.size = -3; }), size_error},
      {with([&](TextSpec& t) { t.size = nan; }), size_error},
      {with([](TextSpec& t) { t.text = "a\tb"; }), "error character: “\t” can’t be written with the standard fonts."},
      {with([](TextSpec& t) { t.text = "ok\na\rb"; }),
       "error character: “\r” can’t be written with the standard fonts."},
      {with([](TextSpec& t) { t.text = "→"; }), "error character: “→” can’t be written with the standard fonts."},
      {with([&](TextSpec& t) { t.x = nan; }), "error x: “x” must be a finite number."},
      {with([&](TextSpec& t) { t.y = -inf; }), "error y: “y” must be a finite number."},
      {with([&](TextSpec& t) { t.color[2] = inf; }), "error color: “color” must be a finite number."},
      {with([&](TextSpec& t) { t.rotation = nan; }), "error rotation: “rotation” must be a finite number."},
      {with([&](TextSpec& t) { t.width = inf; }), "error width: “width” must be a finite number."},
      {with([&](TextSpec& t) { t.leading = nan; }), "error leading: “leading” must be a finite number."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.wanted);
}

TEST(AddTexts, PagesGoInAscendingOrderAndABadTextFailsTheBatch) {
  const test::Bytes input = test::make_pdf(3);
  TextSpec bad = text("x", 2);
  bad.font = "Arial";
  auto pdf = test::load(input);
  // Page 3's bad font is found although page 1 comes later in the list.
  auto added = add_texts(*pdf, {bad, text("fine", 0)});
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error().field, "font");
  // Page 4 does not exist; page 1 is processed first and is fine, then the missing page fails.
  auto missing = add_texts(*pdf, {text("x", 3), text("fine", 0)});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), (OpError{"no_page", "This PDF has no page 4."}));
  EXPECT_EQ(add_texts(*pdf, {}).value(), 0u);

  EditRequest request;
  request.ops.push_back(op::AddTexts{{text("fine", 0), bad}});
  // Through apply_ops the same error comes back unchanged, and the good text in the batch does not
  // rescue it.
  auto applied = apply_ops(input, request, {});
  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.error(), (OpError{"font", "“Arial” isn’t one of the standard fonts."}));
}

TEST(AddTexts, InheritedResourcesAreCopiedToThePage) {
  auto pdf = test::load(test::make_pdf());
  QPDFObjectHandle page = pdf->getAllPages()[0];
  QPDFObjectHandle parent = page.getKey("/Parent");
  parent.replaceKey("/Resources", page.getKey("/Resources"));
  page.removeKey("/Resources");
  ASSERT_TRUE(add_texts(*pdf, {text("Hi")}).ok());
  QPDFObjectHandle fonts = page.getKey("/Resources").getKey("/Font");
  EXPECT_TRUE(fonts.hasKey("/F1"));
  EXPECT_TRUE(fonts.hasKey("/NorvaHelvetica"));
  // Writing into the shared parent would give the font to other pages below it.
  EXPECT_FALSE(parent.getKey("/Resources").getKey("/Font").hasKey("/NorvaHelvetica"));
}

}  // namespace
}  // namespace norvane::core
