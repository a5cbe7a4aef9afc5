// The markup record's classifiers, the remembered tool settings, markup text in
// WinAnsi, the rectangles fitted to what markups draw, and the appearance bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/settings_file.h"
#include "base/prefs_extra.h"
#include "base/settings.h"
#include "modes/annotate/appearance.h"
#include "modes/annotate/markup.h"
#include "modes/annotate/markup_text.h"
#include "modes/annotate/tools.h"
#include "test_support.h"

namespace norvane {
namespace {

// Sets just the subtype, rectangle and index. The expected bytes below rely on the record's
// defaults for the rest: no colour draws black, the width is 1 and the text size 12.
Markup of(std::string subtype, std::array<float, 4> rect = {0, 0, 0, 0}) {
  Markup m;
  m.subtype = std::move(subtype);
  m.rect = rect;
  m.index = NEW_MARKUP;
  return m;
}

// Corners in the stored order: upper left, upper right, lower left, lower right.
Quad quad_of(float x0, float y0, float x1, float y1) { return {x0, y1, x1, y1, x0, y0, x1, y0}; }

std::string content_of(const Markup& m) {
  // A kind without an appearance is reported as a failure and gives an empty string, so the
  // remaining cases still run.
  auto ap = build_markup_appearance(m);
  EXPECT_TRUE(ap.has_value()) << m.subtype;
  return ap ? ap->content : std::string();
}

TEST(MarkupRecord, KindNamesAndEditableSubtypes) {
  struct Case {
    const char* subtype;
    bool arrow;
    const char* name;
    bool editable;
  };
  // The arrow flag changes the name of a Line alone: a Text with it set is still a Note. Matching
  // is by exact case, so "highlight" is an unknown kind.
  const Case cases[] = {
      {"Ink", false, "Drawing", true},
      {"Line", false, "Line", true},
      {"Line", true, "Arrow", true},
      {"Text", true, "Note", true},
      {"Square", false, "Rectangle", true},
      {"Circle", false, "Oval", true},
      {"FreeText", false, "Text", true},
      {"Highlight", false, "Highlight", true},
      {"Underline", false, "Underline", true},
      {"StrikeOut", false, "Strikethrough", true},
      {"Squiggly", false, "Markup", false},
      {"Stamp", false, "Markup", false},
      {"Popup", false, "Markup", false},
      {"Link", false, "Markup", false},
      {"Widget", false, "Markup", false},
      {"highlight", false, "Markup", false},
      {"", false, "Markup", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subtype);
    Markup m = of(c.subtype);
    m.arrow = c.arrow;
    EXPECT_EQ(markup_kind_name(m), c.name);
    EXPECT_EQ(is_editable_subtype(c.subtype), c.editable);
  }
  // The value is 2^64 - 1, which can't be a real position in a page's list.
  EXPECT_EQ(NEW_MARKUP, 18446744073709551615ull);
}

TEST(MarkupRecord, CloneIsIndependent) {
  Markup m = of("Ink");
  m.quad_points = {quad_of(0, 0, 1, 1), quad_of(2, 2, 3, 3)};
  // One stroke is empty and the lists are nested, so a clone that shared its inner lists would
  // show up when the copy is edited.
  m.ink_list = {{{1, 2}}, {{3, 4}, {5, 6}}, {}};
  Markup copy = markup_clone(m);
  copy.quad_points[1][0] = 99;
  copy.ink_list[1][1].x = 99;
  EXPECT_EQ(m.quad_points[1][0], 2);
  EXPECT_EQ(m.ink_list[1][1].x, 5);
  // The copy must differ after the edits, which also shows that comparison looks inside the quads
  // and strokes.
  EXPECT_NE(copy, m);
}

TEST(MarkupSettings, RememberedChoicesAndTheirFallbacks) {
  Prefs none;
  EXPECT_EQ(annotate_shape(none), ShapeKind::Rect);
  // The functions return an index into a table, not the width or size itself; without a stored
  // choice they pick 3 and 14.
  EXPECT_EQ(MARKUP_WIDTHS[annotate_width_index(none)], 3.0f);
  EXPECT_EQ(TEXT_SIZES[annotate_text_size_index(none)], 14.0f);
  // Palette indexes in the order of the MarkupTool values, so adding or moving a tool there means
  // changing this list too.
  const std::size_t defaults[] = {5, 0, 1, 4, 2, 4, 5, 0};
  for (std::size_t t = 0; t < kMarkupToolCount; ++t) {
    EXPECT_EQ(annotate_tool_colour(none, static_cast<MarkupTool>(t)), defaults[t]) << t;
  }

  struct WidthCase {
    nlohmann::json value;
    const char* thickness;
  };
  // A whole number above the table is clamped to the last entry, so 7 gives Thick, and 2.0 counts
  // as 2. Negative numbers, fractions, strings and null fall back to Medium.
  const WidthCase widths[] = {{7, "Thick"}, {-1, "Medium"}, {1.5, "Medium"}, {"3", "Medium"},
                              {0, "Thin"},  {2, "Thick"},   {2.0, "Thick"},  {nullptr, "Medium"}};
  for (const WidthCase& c : widths) {
    SCOPED_TRACE(c.value.dump());
    Prefs p;
    p.extra["annotate.width"] = c.value;
    p.extra["annotate.text_size"] = c.value;
    EXPECT_STREQ(MARKUP_WIDTH_LABELS[annotate_width_index(p)], c.thickness);
    // Text sizes follow the same reading rules and also default to the middle entry, so both
    // indexes agree for each of these values.
    EXPECT_EQ(annotate_text_size_index(p), annotate_width_index(p));
  }

  struct ShapeCase {
    const char* word;
    ShapeKind shape;
  };
  // Words match in either case and have synonyms, such as ELLIPSE and Circle for an oval. Spaces
  // aren't trimmed, so " oval" is as unknown as "hexagon" and gives a rectangle.
  const ShapeCase shapes[] = {{"ELLIPSE", ShapeKind::Oval}, {"Circle", ShapeKind::Oval},   {"square", ShapeKind::Rect},
                              {"arrow", ShapeKind::Arrow},  {"line", ShapeKind::Line},     {"hexagon", ShapeKind::Rect},
                              {" oval", ShapeKind::Rect},   {"rectangle", ShapeKind::Rect}};
  for (const ShapeCase& c : shapes) {
    Prefs p;
    p.extra["annotate.shape"] = c.word;
    EXPECT_EQ(annotate_shape(p), c.shape) << c.word;
  }

  Prefs p;
  p.extra["annotate.color.note"] = "RED";
  p.extra["annotate.color.pen"] = "mauve";
  // The leading space makes this an unknown colour, so the highlighter keeps its default 0 instead
  // of green.
  p.extra["annotate.color.highlight"] = " green";
  EXPECT_EQ(annotate_tool_colour(p, MarkupTool::Note), 4u);
  EXPECT_EQ(annotate_tool_colour(p, MarkupTool::Pen), 2u);
  EXPECT_EQ(annotate_tool_colour(p, MarkupTool::Highlight), 0u);
  EXPECT_EQ(parse_colour_name("blac\u212A"), std::optional<std::size_t>(5));  // Kelvin sign lower-cases to k
}

TEST(MarkupSettings, WrittenValuesSurviveTheSettingsFileWithUnknownKeys) {
  const auto data = test::temp_folder("norvane-annotate-prefs");
  // Must come before save_prefs, so that the settings are written to and read from the temporary
  // folder instead of the user's own.
  test::EnvGuard env("NORVANE_DATA_DIR", data.string());
  Prefs p;
  // The setters below don't write these two keys; saving and loading has to carry them along
  // unchanged.
  p.extra["annotate.hints_seen"] = nlohmann::json::array({"pen"});
  p.extra["someone.else"] = {{"kept", true}};
  set_annotate_shape(p, ShapeKind::Arrow);
  set_annotate_width_index(p, 2);
  set_annotate_text_size_index(p, 0);
  set_annotate_tool_colour(p, MarkupTool::Pen, 3);
  set_extra_text(p, "author", "  Ann  ");
  save_prefs(p);
  const Prefs back = load_prefs();
  EXPECT_EQ(back.extra, p.extra);
  // Shapes and colours are stored as words, not as table indexes: colour 3 goes to the file as
  // "pink".
  EXPECT_EQ(back.extra.at("annotate.shape"), "arrow");
  EXPECT_EQ(back.extra.at("annotate.color.pen"), "pink");
  EXPECT_EQ(annotate_shape(back), ShapeKind::Arrow);
  EXPECT_EQ(annotate_width_index(back), 2u);
  EXPECT_EQ(annotate_text_size_index(back), 0u);
  EXPECT_EQ(annotate_tool_colour(back, MarkupTool::Pen), 3u);
  EXPECT_EQ(markup_tool_hover_text(MarkupTool::Highlight), "Highlight (H): Drag over text to highlight it.");
}

TEST(MarkupText, WinAnsiBytesNeverFail) {
  EXPECT_EQ(winansi_bytes("Café – “ok” …"), "Caf\xE9 \x96 \x93ok\x94 \x85");
  // A tab becomes a space, a carriage return vanishes and a line feed becomes a question mark, so
  // text of several lines has to be split before this conversion.
  EXPECT_EQ(winansi_bytes("a\tb\r\nc"), "a b?c");
  // Each character that has no byte gives one question mark, however long its UTF-8 form: the four
  // bytes of the emoji become a single one.
  EXPECT_EQ(winansi_bytes("😀 α €"), "? ? \x80");
  EXPECT_EQ(winansi_bytes("\r\r"), "");
  EXPECT_EQ(winansi_bytes(""), "");
  EXPECT_EQ(winansi_bytes("\x7F\xC2\x81"), "??");
  EXPECT_EQ(winansi_bytes("\xFF"), "?");  // an invalid sequence
}

TEST(MarkupText, FittedRectangles) {
  Markup hello = of("FreeText", {100, 650, 300, 700});
  hello.contents = "Hello";
  hello.text_size = 12;
  markup_fit_rect(hello);
  EXPECT_FLOAT_EQ(hello.rect[0], 100);
  // The upper left corner stays and the box shrinks towards it. One line takes 1.2 * 12 = 14.4
  // plus 2 above and below, so the bottom is 700 - 18.4 = 681.6.
  EXPECT_FLOAT_EQ(hello.rect[1], 681.6f);
  EXPECT_FLOAT_EQ(hello.rect[2], 138);
  EXPECT_FLOAT_EQ(hello.rect[3], 700);

  Markup empty = of("FreeText", {0, 0, 50, 50});
  empty.text_size = 14;
  markup_fit_rect(empty);
  EXPECT_FLOAT_EQ(empty.rect[2] - empty.rect[0], 10);
  // Empty text still gets one line: 1.2 * 14 + 4 = 20.8.
  EXPECT_FLOAT_EQ(empty.rect[3] - empty.rect[1], 20.8f);

  Markup two = hello, two_nl = hello;
  // A newline at the end opens another line, which makes the box 14.4 higher even though nothing
  // is written there.
  two_nl.contents = "Hello\n";
  markup_fit_rect(two);
  markup_fit_rect(two_nl);
  EXPECT_NEAR((two.rect[3] - two.rect[1]) + 14.4f, two_nl.rect[3] - two_nl.rect[1], 1e-3);

  Markup line = of("Line");
  line.line = std::array<float, 4>{10, 10, 110, 60};
  line.width = 3;
  markup_fit_rect(line);
  // A plain line gets a margin of its width plus 6, here 9 on each side. The arrow below needs 24
  // to hold its head.
  EXPECT_EQ(line.rect, (std::array<float, 4>{1, 1, 119, 69}));
  line.arrow = true;
  markup_fit_rect(line);
  EXPECT_EQ(line.rect, (std::array<float, 4>{-14, -14, 134, 84}));

  Markup pen = of("Ink", {1, 2, 3, 4});
  pen.width = 2;
  markup_fit_rect(pen);
  // Without strokes there is nothing to fit, so the rectangle stays as it was.
  EXPECT_EQ(pen.rect, (std::array<float, 4>{1, 2, 3, 4}));
  pen.ink_list = {{{10, 50}, {30, 20}}, {}};
  markup_fit_rect(pen);
  // The margin is the width plus 2, here 4: x from 10 to 30 gives 6 to 34, and y from 20 to 50
  // gives 16 to 54. The empty stroke adds nothing.
  EXPECT_EQ(pen.rect, (std::array<float, 4>{6, 16, 34, 54}));

  // These kinds are left alone. Line is among them because here it has no end points to fit to.
  for (const char* kept : {"Highlight", "Underline", "StrikeOut", "Square", "Circle", "Text", "Line"}) {
    Markup m = of(kept, {1, 2, 3, 4});
    markup_fit_rect(m);
    EXPECT_EQ(m.rect, (std::array<float, 4>{1, 2, 3, 4})) << kept;
  }
}

TEST(MarkupAppearance, NumbersAreRoundedToThreeDecimals) {
  EXPECT_EQ(markup_number(12), "12");
  EXPECT_EQ(markup_number(12.5f), "12.5");
  EXPECT_EQ(markup_number(0.30000001f), "0.3");
  // A small negative number must not print as "-0".
  EXPECT_EQ(markup_number(-0.0004f), "0");
  EXPECT_EQ(markup_number(-1.2f * 12.0f), "-14.4");
  EXPECT_EQ(markup_number(10.12345f), "10.123");
  EXPECT_EQ(markup_number(0.0005f), "0.001");
  // PDF has no way to write NaN, and such a token would make the content stream unreadable.
  EXPECT_EQ(markup_number(std::numeric_limits<float>::quiet_NaN()), "0");
  // false gives the fill operator rg, true the stroke operator RG.
  EXPECT_EQ(colour_operator({1, 0.83f, 0}, false), "1 0.83 0 rg");
  EXPECT_EQ(colour_operator({0.1f, 0.1f, 0.12f}, true), "0.1 0.1 0.12 RG");
  // The pieces end in a space so that they can be joined without adding separators.
  EXPECT_EQ(append_line_to(1, 2.5f), "1 2.5 l ");
  EXPECT_EQ(append_curve_to(1, 2, 3, 4, 5, 6), "1 2 3 4 5 6 c ");
}

TEST(MarkupAppearance, ContentBytesOfEveryKind) {
  Markup arrow = of("Line");
  arrow.line = std::array<float, 4>{0, 0, 100, 0};
  // At width 2 the head is 12 long and reaches 6 to each side: from the tip at 100 back to 88. The
  // shaft stops at 100 - 0.6 * 12 = 92.8, inside the head, so its round end doesn't show beyond
  // the tip.
  arrow.width = 2;
  arrow.arrow = true;
  Markup plain_line = arrow;
  plain_line.arrow = false;
  Markup under = of("Underline");
  // The quad is 12 high, which gives a mark 12 / 14 = 0.857 thick. The strike-out that reuses it
  // lies 0.42 of the height up, at 100 + 5.04.
  under.quad_points = {quad_of(50, 100, 150, 112)};
  Markup strike = under;
  strike.subtype = "StrikeOut";
  Markup dot = of("Ink");
  // A stroke of one point is drawn 0.1 long, so its round ends leave a dot. The empty strokes
  // around it write nothing.
  dot.ink_list = {{}, {{10, 20}}, {}};
  Markup rect = of("Square", {0, 0, 100, 50});
  // The outline is inset by half its width, so a 100 by 50 rectangle is stroked at 1 1 98 48 and
  // stays within its bounds.
  rect.width = 2;
  Markup oval = rect;
  // Four Bézier curves with control points at 0.5523 of the radius: with radii 49 and 24 around
  // (50, 25), 25 + 0.5523 * 24 = 38.255 and 50 + 0.5523 * 49 = 77.062.
  oval.subtype = "Circle";
  Markup box = of("FreeText", {100, 600, 200, 640});
  // The first baseline is 2 + 0.95 * 12 = 13.4 below the top, at 626.6, and the next line moves
  // down by 1.2 * 12 = 14.4.
  box.contents = "Hi\nyou";
  Markup hl = of("Highlight", {50, 100, 150, 112});
  hl.quad_points = {quad_of(50, 100, 150, 112)};
  hl.colour = Rgb{1, 0.83f, 0};
  hl.opacity = 0.55f;
  Markup text_escape = of("FreeText", {0, 0, 10, 10});
  // Parentheses and backslashes would end or alter a PDF string, so they're escaped. The euro sign
  // becomes the byte 80, the tab a space, and the final newline an empty second line.
  text_escape.contents = "(a\\b) €\t\n";
  text_escape.text_size = 10;
  // Without quads a highlight paints nothing; its rectangle isn't used in their place.
  Markup empty_hl = of("Highlight");

  struct Case {
    const char* name;
    Markup markup;
    std::string content;
  };
  const Case cases[] = {
      {"arrow", arrow, "2 w 1 J 1 j 0 0 0 RG 0 0 0 rg\n0 0 m 92.8 0 l S\n0 J 0 j 100 0 m 88 6 l 88 -6 l h B\n"},
      {"line", plain_line, "2 w 1 J 1 j 0 0 0 RG 0 0 0 rg\n0 0 m 100 0 l S\n"},
      {"underline", under, "0 0 0 RG\n0.857 w 50 100.669 m 150 100.669 l S\n"},
      {"strike-out", strike, "0 0 0 RG\n0.857 w 50 105.04 m 150 105.04 l S\n"},
      {"dot", dot, "1 w 1 J 1 j 0 0 0 RG\n10 20 m 10.1 20 l S\n"},
      {"rectangle", rect, "2 w 0 0 0 RG 1 1 98 48 re S\n"},
      {"oval", oval,
       "2 w 0 0 0 RG 99 25 m 99 38.255 77.062 49 50 49 c 22.938 49 1 38.255 1 25 c 1 11.745 22.938 1 50 1 c 77.062 "
       "1 99 11.745 99 25 c h S\n"},
      {"note", of("Text", {0, 0, 20, 20}),
       "0.6 w 1 j 0 0 0 rg 0.25 0.25 0.25 RG\n"
       "4 19 m 16 19 l 17.657 19 19 17.657 19 16 c 19 8 l 19 6.343 17.657 5 16 5 c 10 5 l 5 0.8 l 6 5 l 4 5 l 2.343 "
       "5 1 6.343 1 8 c 1 16 l 1 17.657 2.343 19 4 19 c h B\n"
       "0.25 0.25 0.25 RG 0.9 w 1 J\n"
       "4.5 15 m 15.5 15 l S\n"
       "4.5 11.6 m 15.5 11.6 l S\n"
       "4.5 8.2 m 12 8.2 l S\n"},
      {"text box", box,
       "/Tx BMC q 100 600 100 40 re W n BT /Helv 12 Tf 0 0 0 rg\n102 626.6 Td\n(Hi) Tj\n0 -14.4 Td\n(you) Tj\nET Q "
       "EMC\n"},
      {"text box escapes", text_escape,
       "/Tx BMC q 0 0 10 10 re W n BT /Helv 10 Tf 0 0 0 rg\n2 -1.5 Td\n(\\(a\\\\b\\) \x80 ) Tj\n0 -12 Td\n() "
       "Tj\nET Q EMC\n"},
      {"highlight", hl, "/GS0 gs 1 0.83 0 rg\n50 100 m 150 100 l 150 112 l 50 112 l h f\n"},
      {"highlight without quads", empty_hl, "/GS0 gs 0 0 0 rg\n"},
      {"pen without strokes", of("Ink"), "1 w 1 J 1 j 0 0 0 RG\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(content_of(c.markup), c.content);
  }

  Markup empty_box = of("FreeText", {0, 0, 10, 10});
  EXPECT_NE(content_of(empty_box).find("Td\n() Tj\nET"), std::string::npos);
  // Empty text writes one empty string and no step to a next line.
  EXPECT_EQ(content_of(empty_box).find("0 -14.4 Td"), std::string::npos);

  // Widths below 0.1, and not a number, draw 0.1 wide.
  for (float w : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
    Markup thin = rect;
    thin.width = w;
    EXPECT_TRUE(content_of(thin).starts_with("0.1 w ")) << w;
  }
  Markup quarter = rect;
  quarter.width = 1.25f;
  // Widths between the offered ones are drawn as they are, not moved to the nearest in the table.
  EXPECT_TRUE(content_of(quarter).starts_with("1.25 w "));

  // A line that ends where it starts gets a 0.01 head with both corners on the tip.
  Markup point = arrow;
  point.line = std::array<float, 4>{5, 5, 5, 5};
  EXPECT_EQ(content_of(point), "2 w 1 J 1 j 0 0 0 RG 0 0 0 rg\n5 5 m 5 5 l S\n0 J 0 j 5 5 m 5 5 l 5 5 l h B\n");
}

TEST(MarkupAppearance, ResourcesAndKindsWithout) {
  Markup hl = of("Highlight");
  hl.opacity = 0.55f;
  auto ap = build_markup_appearance(hl);
  ASSERT_TRUE(ap);
  // CA and ca set the opacity of strokes and of fills. The name GS0 has to match the gs operator
  // in the content, or the blend mode and opacity are lost.
  EXPECT_EQ(ap->resources.unparse(),
            "<< /ExtGState << /GS0 << /BM /Multiply /CA 0.55 /Type /ExtGState /ca 0.55 >> >> >>");
  auto text = build_markup_appearance(of("FreeText"));
  ASSERT_TRUE(text);
  // Helv is the name the content's Tf operator uses, and WinAnsiEncoding has to agree with the
  // bytes winansi_bytes writes. Helvetica is one of the standard fonts, so no font file is
  // embedded.
  EXPECT_EQ(
      text->resources.unparse(),
      "<< /Font << /Helv << /BaseFont /Helvetica /Encoding /WinAnsiEncoding /Subtype /Type1 /Type /Font >> >> >>");
  EXPECT_EQ(build_markup_appearance(of("Square"))->resources.unparse(), "<< >>");
  for (const char* none : {"Squiggly", "Stamp", "Polygon", "PolyLine", "Popup"}) {
    EXPECT_FALSE(build_markup_appearance(of(none))) << none;
  }
  // A Line without end points has nothing to draw, so it gets no appearance, unlike a pen drawing
  // without strokes.
  EXPECT_FALSE(build_markup_appearance(of("Line")));
}

// A rebuilt appearance is clipped to the rectangle: a drawing read from a file whose
// rectangle is tighter than its strokes gets a rectangle that holds them.
TEST(MarkupAppearance, RectangleGrowsToHoldWhatItDraws) {
  Markup tight = of("Ink", {60, 150, 70, 160});
  tight.width = 3;
  // The strokes span 40 to 140 and 120 to 190. The margin is half the width plus 1, here 2.5, so
  // the left side is 37.5 and the top 192.5.
  tight.ink_list = {{{40, 120}, {90, 190}, {140, 120}}};
  Markup roomy = tight;
  // A rectangle that is already large enough isn't shrunk to the strokes.
  roomy.rect = {0, 0, 200, 200};
  Markup arrow = of("Line", {0, 0, 1, 1});
  // At the default width of 1 the arrow needs 16 on each side, so x from 10 to 50 becomes -6 to
  // 66.
  arrow.line = std::array<float, 4>{10, 10, 50, 10};
  arrow.arrow = true;
  Markup under = of("Underline", {10, 20, 110, 40});
  // The quad is 20 high and the mark 20 / 14 = 1.4286 thick; half of that plus 1 is 1.7143, so the
  // left side is 10 - 1.7143 = 8.2857.
  under.quad_points = {quad_of(10, 20, 110, 40)};
  Markup square = of("Square", {0, 0, 10, 10});
  square.width = 5;
  const struct {
    Markup markup;
    std::array<float, 4> rect;
  } cases[] = {
      {tight, {37.5f, 117.5f, 142.5f, 192.5f}},           // the strokes and half their width
      {roomy, {0, 0, 200, 200}},                          // it held them already
      {arrow, {-6, -6, 66, 26}},                          // room for the head, as a new arrow
      {under, {8.2857f, 18.2857f, 111.7143f, 41.7143f}},  // half the mark's thickness
      {square, {0, 0, 10, 10}},                           // drawn inside its rectangle
  };
  for (const auto& c : cases) {
    const std::array<float, 4> got = markup_appearance_rect(c.markup);
    // Sides such as 8.2857 are rounded in the table, so the comparison needs a tolerance.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.rect[i], 0.001f) << c.markup.subtype << " side " << i;
  }
}

}  // namespace
}  // namespace norvane
