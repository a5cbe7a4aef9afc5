/*
 * Checks the rules behind text and image editing without a window or a PDF. A PDF font name is
 * mapped to a standard font, which decides the notice shown, while the standard name picks the
 * editor's face. The text style goes through JSON settings and a copy kept by each document. What
 * the editor holds is turned into a batch of JSON operations, with removal ahead of adding. The
 * remaining checks cover the order of runs in a line, text picked by a box, words and numbers from
 * automation, and what Escape cancels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "modes/edit/edit_automation.h"
#include "modes/edit/edit_fonts.h"
#include "modes/edit/edit_state.h"
#include "modes/edit/edit_text.h"
#include "modes/edit/page_objects.h"
#include "modes/edit/text_style.h"

namespace norvane {
namespace {

TEST(EditFonts, PdfFontNamesMapToTheStandardFontOfTheirStyle) {
  struct Case {
    const char* pdf;
    const char* standard;
  };
  // Family and style are found separately, then joined in the standard font's own wording: a
  // slanted Times is "Italic", a slanted Courier "Oblique". Black and Semibold count as bold, and
  // an unknown or empty name gives Helvetica.
  const Case cases[] = {
      {"ABCDEF+Georgia-Italic", "Times-Italic"},
      {"Calibri-Bold", "Helvetica-Bold"},
      {"Consolas", "Courier"},
      {"DejaVuSansMono", "Courier"},  // monospaced words win over "sans"
      {"Arial-Black", "Helvetica-Bold"},
      {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"},
      {"Helvetica-Oblique", "Helvetica-Oblique"},
      {"CourierNew,BoldItalic", "Courier-BoldOblique"},
      {"MysteryFont", "Helvetica"},
      {"AB+CD+Garamond-Semibold", "Times-Bold"},  // after the last "+"
      {"", "Helvetica"},
  };
  for (const Case& c : cases) EXPECT_EQ(base14_font_name(c.pdf), c.standard) << c.pdf;
  // Every standard name maps to itself.
  for (const char* name : standard_font_names()) EXPECT_EQ(base14_font_name(name), name);
}

TEST(EditFonts, DisplayNamesAndNotices) {
  // "Roman" is left out of the shown name, and "Oblique" is shown as "Italic".
  EXPECT_EQ(font_display_name("Times-Roman"), "Times");
  EXPECT_EQ(font_display_name("Helvetica-Bold"), "Helvetica Bold");
  EXPECT_EQ(font_display_name("Courier-BoldOblique"), "Courier Bold Italic");
  EXPECT_EQ(font_display_name("Times-BoldItalic"), "Times Bold Italic");

  struct Case {
    const char* pdf;
    const char* notice;  // empty: none
  };
  // The shown name loses its subset prefix and the PS and MT marks, so XYZ+ArialPSMT-Bold reads
  // Arial-Bold. Case matters: "helvetica" gets a notice although it maps to Helvetica.
  const Case cases[] = {
      {"MysteryFont", "Changed text uses Helvetica: the original font (MysteryFont) can’t be reused."},
      {"TimesNewRomanPSMT", ""},
      {"ABCDEF+Helvetica-Bold", ""},
      {"ArialMT", "Changed text uses Helvetica: the original font (Arial) can’t be reused."},
      {"HelveticaNeue", "Changed text uses Helvetica: the original font (HelveticaNeue) can’t be reused."},
      {"XYZ+ArialPSMT-Bold", "Changed text uses Helvetica Bold: the original font (Arial-Bold) can’t be reused."},
      {"helvetica", "Changed text uses Helvetica: the original font (helvetica) can’t be reused."},
  };
  for (const Case& c : cases) {
    auto notice = font_notice_text(c.pdf, base14_font_name(c.pdf));
    EXPECT_EQ(notice.value_or(""), c.notice) << c.pdf;
  }
}

TEST(EditFonts, EditorFacesFollowTheExactStandardName) {
  EXPECT_STREQ(editor_face_query("Times-BoldItalic").family, "Liberation Serif");
  // The name must match exactly, case included. Anything else gets the sans face.
  EXPECT_STREQ(editor_face_query("times-bolditalic").family, "Liberation Sans");
  EXPECT_STREQ(editor_face_query("Courier").family, "Liberation Mono");
  EXPECT_STREQ(editor_face_query("Symbol").family, "Liberation Sans");
  EXPECT_NE(editor_face_query("Helvetica-BoldOblique").weight, editor_face_query("Helvetica").weight);
  EXPECT_NE(editor_face_query("Helvetica-BoldOblique").slant, editor_face_query("Helvetica").slant);
}

TEST(EditLines, RunsOfALineSortByTotalOrderOfTheirX) {
  // NaN compares false with everything, so sorting with a plain < would break the strict order
  // std::sort needs. The total order gives NaN a fixed place.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<TextRun> runs(5);
  const double xs[] = {nan, 10, 0.0, -0.0, 10};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    runs[i].origin = {xs[i], 0};
    runs[i].op_index = i;
  }
  std::vector<const TextRun*> line;
  // The line holds pointers into runs, so runs must not grow or move while it is in use.
  for (const TextRun& r : runs) line.push_back(&r);
  edit_line_order(line);
  std::vector<std::uint64_t> order;
  for (const TextRun* r : line) order.push_back(r->op_index);
  // -0 before +0, equal x in content order, NaN last.
  EXPECT_EQ(order, (std::vector<std::uint64_t>{3, 2, 1, 4, 0}));
  EXPECT_TRUE(total_order_less(-std::numeric_limits<double>::infinity(), -0.0));
  EXPECT_FALSE(total_order_less(nan, std::numeric_limits<double>::infinity()));
}

TEST(EditTextStyle, SettingsEntriesReadOrFallBackToDefaults) {
  struct Case {
    const char* json;
    bool readable;
    EditTextStyle style;
  };
  const EditTextStyle defaults;
  // A style is either an array of exactly four values in field order or an object with all four
  // keys, where unknown keys are ignored. The family is a name or an object with that name as its
  // single key and null as its value. One bad value rejects the whole entry, so no field is kept
  // from it.
  const Case cases[] = {
      {R"(["Serif", true, 14, 2])", true, {TextFamily::Serif, true, 14, 2}},
      {R"({"family": {"Mono": null}, "bold": false, "size": 9.5, "color": 1})",
       true,
       {TextFamily::Mono, false, 9.5f, 1}},
      {R"({"family": "Sans", "bold": false, "size": 12, "color": 0, "other": 1})", true, defaults},
      {R"({"family": "Sans", "bold": false, "size": 12, "color": 7})", true, {TextFamily::Sans, false, 12, 7}},
      {R"({"family": "Sans", "bold": false, "size": 12})", false, defaults},
      {R"({"family": "Sans", "bold": false, "size": 12, "color": -1})", false, defaults},
      {R"({"family": "Sans", "bold": false, "size": 12, "color": 1.5})", false, defaults},
      {R"({"family": "Cursive", "bold": false, "size": 12, "color": 0})", false, defaults},
      {R"({"family": {"Mono": 1, "Sans": 1}, "bold": false, "size": 12, "color": 0})", false, defaults},
      {R"({"family": "Serif", "bold": 1, "size": 12, "color": 0})", false, defaults},
      {R"({"family": "Serif", "bold": true, "size": "12", "color": 0})", false, defaults},
      {R"(["Serif", true, 14])", false, defaults},
      {R"(["Serif", true, 14, 2, 0])", false, defaults},
      {R"("Serif")", false, defaults},
  };
  for (const Case& c : cases) {
    Prefs prefs;
    prefs.extra["edit.text"] = nlohmann::json::parse(c.json);
    EXPECT_EQ(text_style_from_json(prefs.extra["edit.text"]).has_value(), c.readable) << c.json;
    // Loading also fills the document's copy, with the defaults when the entry can't be read.
    std::optional<EditTextStyle> copy;
    EXPECT_EQ(edit_text_style_load(prefs, copy), c.style) << c.json;
    EXPECT_EQ(copy, c.style);
  }
  EXPECT_STREQ(text_style_font({TextFamily::Serif, true, 14, 2}), "Times-Bold");
  EXPECT_STREQ(text_style_font({TextFamily::Mono, false, 9, 0}), "Courier");
  EXPECT_STREQ(palette_colour(7).name, "Red");
}

TEST(EditTextStyle, EachDocumentKeepsTheCopyItLoaded) {
  Prefs prefs;
  std::optional<EditTextStyle> first, second, third;
  edit_text_style_load(prefs, first);
  edit_text_style_load(prefs, second);
  const EditTextStyle changed{TextFamily::Serif, true, 20, 1};
  // Storing updates the settings and the copy passed in. The second document loaded its copy
  // earlier and keeps the defaults, while the third loads for the first time and sees the change.
  edit_text_style_store(prefs, first, changed);
  EXPECT_EQ(edit_text_style_load(prefs, first), changed);
  EXPECT_EQ(edit_text_style_load(prefs, second), EditTextStyle{});
  EXPECT_EQ(edit_text_style_load(prefs, third), changed);
  EXPECT_EQ(prefs.extra["edit.text"], nlohmann::json::parse(R"({"family":"Serif","bold":true,"size":20.0,"color":1})"));
  // JSON has no infinity, so the size is stored as null.
  edit_text_style_store(prefs, first, {TextFamily::Sans, false, std::numeric_limits<float>::infinity(), 0});
  EXPECT_TRUE(prefs.extra["edit.text"]["size"].is_null());
}

TEST(EditText, CharactersInABoxReadAsOneLine) {
  auto c = [](char32_t ch, float x0, float y0, float x1, float y1) {
    return PageChar{static_cast<std::uint32_t>(ch), x0, y0, x1, y1};
  };
  // A character counts if it has a width and its centre lies in the box, edges included. The last
  // space has its centre at 52.5, exactly on the edge, so the range runs from H to that space and
  // takes in the x. Each run of spaces and line breaks becomes one space, and the ends are
  // trimmed.
  const std::vector<PageChar> chars = {
      c('A', 0, 0, 10, 10),  // outside
      c(' ', 0, 0, 0, 0),    // no box, before the first that counts
      c('H', 20, 0, 30, 10), c('i', 30, 0, 35, 10),    c(' ', 0, 0, 0, 0),    c('\r', 0, 0, 0, 0), c('\n', 0, 0, 0, 0),
      c(' ', 35, 0, 40, 10), c(0x20AC, 40, 0, 50, 10), c('x', 60, 0, 60, 10),  // zero width: doesn't count
      c(' ', 50, 0, 55, 10),  // the box's right edge goes through its centre
  };
  // Everything from the first to the last that counts is taken, counting or not.
  EXPECT_EQ(chars_text_in_rect(chars, 15, 0, 52.5, 10), "Hi €x");
  EXPECT_EQ(chars_text_in_rect(chars, 100, 100, 200, 200), "");
}

TEST(EditText, BatchesFollowWhatTheEditorHolds) {
  TextEditing line;
  line.page = 1;
  line.origin = {72, 650};
  line.size = 14;
  line.color = {0, 0, std::numeric_limits<double>::quiet_NaN()};
  line.font = "Helvetica";
  line.original = "Public line";
  // The box is grown by half a point on each side before its text is removed, so 72 becomes 71.5
  // and 150 becomes 150.5. The new text starts at (72, 650), inside that box, which is why removal
  // comes first.
  line.replace = PageBox{72, 646, 150, 660};

  line.text = "Public line";
  EXPECT_FALSE(edit_text_batch(line)) << "unchanged text applies nothing";
  line.text = "Public line ";
  auto changed = edit_text_batch(line);
  ASSERT_TRUE(changed) << "a trailing space is a change";
  EXPECT_EQ(changed->label, "Edit Text");
  ASSERT_EQ(changed->ops.size(), 2u);
  EXPECT_EQ(changed->ops[0]["op"], "remove_text");
  EXPECT_EQ(changed->ops[0]["rects"], nlohmann::json::parse("[[71.5, 645.5, 150.5, 660.5]]"));
  EXPECT_EQ(changed->ops[1]["op"], "add_text");
  EXPECT_EQ(changed->ops[1]["text"], "Public line ");
  EXPECT_EQ(changed->ops[1]["x"], 72.0);
  EXPECT_TRUE(changed->ops[1]["color"][2].is_null()) << "numbers that aren't finite are written as null";
  // Only spaces left in an existing line means deleting it: there is a removal and nothing is
  // added.
  line.text = "   ";
  auto removed = edit_text_batch(line);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->label, "Delete Text");
  EXPECT_EQ(removed->ops.size(), 1u);

  // Without a box to replace and an original text, the same editor state stands for new text.
  TextEditing fresh = line;
  fresh.replace.reset();
  fresh.original.clear();
  fresh.text = " \t";
  EXPECT_FALSE(edit_text_batch(fresh)) << "new text of only spaces is not added";
  fresh.text = "New";
  auto added = edit_text_batch(fresh);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->label, "Add Text");
  EXPECT_EQ(added->ops.size(), 1u);
}

TEST(EditAutomation, ToolWordsAndNumbers) {
  // Spaces around the word and its case are ignored.
  EXPECT_EQ(edit_tool_from_word(" ReDaCt "), EditTool::Redact);
  EXPECT_EQ(edit_tool_from_word("whiteout"), EditTool::Whiteout);
  EXPECT_FALSE(edit_tool_from_word("Pen"));
  EXPECT_EQ(automation_decimal("72"), 72.0);
  EXPECT_EQ(automation_decimal("+1.5e2"), 150.0);
  EXPECT_EQ(automation_decimal("-3.25"), -3.25);
  // The whole text must be one finite number with at most one sign, so "1x" isn't read as 1.
  for (const char* bad : {"", "+", "x", "1x", "nan", "inf", "++1"}) EXPECT_FALSE(automation_decimal(bad)) << bad;
}

TEST(EditState, EscapeCancelsTheFirstThingOpen) {
  EditState edit;
  edit.editor = TextEditing{};
  edit.font_notice = "notice";
  edit.selection = ImageSel{};
  edit.selection->bbox = {0, 0, 10, 10};
  // The rectangle is five points away from bbox, the place the image returns to when the drag is
  // cancelled.
  edit.selection->rect = {5, 5, 15, 15};
  edit.drag = DragMove{};
  // Each call closes one thing, in the order editor, drag, selection. The font notice goes with
  // the editor, and false means nothing was left to cancel.
  EXPECT_TRUE(edit_escape(edit));
  EXPECT_FALSE(edit.editor);
  EXPECT_FALSE(edit.font_notice);
  EXPECT_TRUE(edit_dragging(edit));
  EXPECT_TRUE(edit_escape(edit));  // the drag ends and the image goes back
  EXPECT_FALSE(edit_dragging(edit));
  ASSERT_TRUE(edit.selection);
  EXPECT_EQ(edit.selection->rect, edit.selection->bbox);
  EXPECT_TRUE(edit_escape(edit));
  EXPECT_FALSE(edit.selection);
  EXPECT_FALSE(edit_escape(edit));
}

}  // namespace
}  // namespace norvane
