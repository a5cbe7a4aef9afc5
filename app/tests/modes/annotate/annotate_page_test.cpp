// Annotate mode on a real PDF thread without a window: the pointer gestures of the page
// view, the typing box and note commits (also when a write fails), Esc, the hints and
// the tool row's thickness control on a selected markup.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/app_state.h"
#include "app/settings_file.h"
#include "base/prefs_extra.h"
#include "headless_gui.h"
#include "modes/annotate/annotate_page.h"
#include "modes/annotate/annotated_pdf.h"
#include "modes/annotate/changes.h"
#include "modes/annotate/editing.h"
#include "modes/annotate/tool_hints.h"
#include "modes/annotate/tool_row.h"
#include "pdf/doc_calls.h"
#include "test_support.h"
#include "ui/widgets.h"

namespace norvane {
namespace {

PointerFacts facts(ImVec2 pointer, std::optional<ImVec2> press, std::optional<double> press_time = std::nullopt) {
  PointerFacts f;
  f.pointer = pointer;
  f.press = press;
  f.press_time = press_time;
  return f;
}

class AnnotatePage : public ::testing::Test {
 protected:
  void SetUp() override {
    app.worker = test::spawn_worker();
    auto file = worker_open(*app.worker, test::annotated_pdf("[]"), std::nullopt, "page.pdf", std::nullopt);
    ASSERT_TRUE(file);
    doc.file = std::move(*file);
    slot.max_x = 200;
    slot.max_y = 200;
    slot.x1 = 200;
    slot.y1 = 200;
  }

  PageArea area() const { return PageArea{std::span<const PageSlot>(&slot, 1), ViewRect{0, 0, 200, 400}}; }

  bool click(float x, float y) {
    AreaResponse r;
    r.clicked = true;
    return annotate_page_input(app, doc, area(), r, facts(ImVec2(x, y), ImVec2(x, y)));
  }
  // A drag from the first point through the others, released at the last.
  bool drag(std::vector<ImVec2> path) {
    AreaResponse start;
    start.drag_started = true;
    const bool taken = annotate_page_input(app, doc, area(), start, facts(path[0], path[0]));
    for (std::size_t i = 1; i < path.size(); ++i) {
      AreaResponse moved;
      moved.dragged = true;
      annotate_page_input(app, doc, area(), moved, facts(path[i], path[0]));
    }
    annotate_page_input(app, doc, area(), AreaResponse{}, facts(path.back(), std::nullopt));
    return taken;
  }

  std::string last_label() const { return doc.file.undo.empty() ? std::string() : doc.file.undo.back().label; }
  std::vector<Markup> markups() { return doc_markups(app, doc)->at(0); }

  AppShared app;
  Doc doc;
  PageSlot slot;  // the 200 × 200 page at one pixel per point, top-left at the origin
};

TEST_F(AnnotatePage, DrawingShapesThenMovingAndResizingThem) {
  doc.annotate.tool = MarkupTool::Pen;
  EXPECT_TRUE(drag({{20, 20}, {40, 40}, {60, 30}}));
  EXPECT_EQ(last_label(), "Drawing");
  const std::size_t steps = doc.file.undo.size();
  EXPECT_TRUE(drag({{20, 20}, {20, 20}})) << "a press and release without movement";
  EXPECT_EQ(doc.file.undo.size(), steps) << "a one-point stroke adds nothing";

  doc.annotate.tool = MarkupTool::Shape;
  EXPECT_TRUE(drag({{100, 100}, {150, 140}}));
  EXPECT_EQ(last_label(), "Rectangle");
  ASSERT_TRUE(doc.annotate.selected) << "a new shape is selected";
  const std::uint64_t index = doc.annotate.selected->second;
  EXPECT_EQ(markups()[index].rect, (std::array<float, 4>{100, 60, 150, 100}));

  doc.annotate.tool = MarkupTool::Select;
  // Its screen rectangle is 100 … 150 by 100 … 140; the middle is out of the handles' reach.
  EXPECT_TRUE(drag({{125, 120}, {135, 125}}));
  EXPECT_EQ(last_label(), "Move Rectangle");
  EXPECT_EQ(markups()[index].rect, (std::array<float, 4>{110, 55, 160, 95}));
  const std::size_t before = doc.file.undo.size();
  drag({{125, 120}, {145, 130}, {125, 120}});
  EXPECT_EQ(doc.file.undo.size(), before) << "released where it started: nothing written";

  // 20 pixels left of and above the top-left handle grabs it, even with the Pen.
  doc.annotate.tool = MarkupTool::Pen;
  doc.annotate.selected = std::pair<std::uint64_t, std::uint64_t>{0, index};
  EXPECT_TRUE(drag({{90, 85}, {80, 75}}));
  EXPECT_EQ(last_label(), "Resize Rectangle");
  EXPECT_EQ(markups()[index].rect, (std::array<float, 4>{100, 55, 160, 105}));

  // A drag with the Select tool over nothing is left to the page view (text selection).
  doc.annotate.tool = MarkupTool::Select;
  AreaResponse start;
  start.drag_started = true;
  EXPECT_FALSE(annotate_page_input(app, doc, area(), start, facts(ImVec2(10, 190), ImVec2(10, 190))));
  // Holding Space pans: the Pen draws nothing.
  doc.annotate.tool = MarkupTool::Pen;
  PointerFacts pan = facts(ImVec2(10, 190), ImVec2(10, 190));
  pan.space = true;
  EXPECT_FALSE(annotate_page_input(app, doc, area(), start, pan));
  EXPECT_FALSE(doc.annotate.gesture);
}

TEST_F(AnnotatePage, DrawingWhoseRectangleMissesItsStrokesMovesAndResizesAboutThem) {
  // Another program's drawing: its strokes span x 28 … 85, its rectangle lies elsewhere.
  auto file = worker_open(*app.worker,
                          test::annotated_pdf("[4 0 R]", {"<< /Type /Annot /Subtype /Ink /Rect [150 20 160 30]"
                                                          " /InkList [[28 100 56 140 85 100]] /BS << /W 2 >> >>"}),
                          std::nullopt, "drawn.pdf", std::nullopt);
  ASSERT_TRUE(file);
  doc.file = std::move(*file);
  // At 54 %: the drawing's box (its points and a margin of width + 2) is 24 … 89 by
  // 96 … 144 points, 13 … 48 by 30 … 56 pixels on the screen.
  slot.scale = 0.54f;
  slot.max_x = slot.max_y = 200 * 0.54f;
  auto xs = [&] {
    std::vector<float> out;
    const std::vector<Markup> list = markups();
    for (const MarkupPoint& p : list.at(0).ink_list.at(0)) out.push_back(p.x);
    return out;
  };

  doc.annotate.tool = MarkupTool::Select;
  // A press in its middle, within the handles' reach of its corners, moves it 20 points.
  EXPECT_TRUE(drag({{30.5f, 43}, {41.3f, 43}}));
  EXPECT_EQ(last_label(), "Move Drawing");
  const std::vector<float> moved = xs();
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_NEAR(moved[0], 48, 0.01f);
  EXPECT_NEAR(moved[2], 105, 0.01f);

  // Its top-right handle, at (109, 144) points, dragged 20 points right and 10 up: the
  // strokes scale about their own box, whose left side stays where it was.
  EXPECT_TRUE(drag({{109 * 0.54f, 56 * 0.54f}, {129 * 0.54f, 46 * 0.54f}}));
  EXPECT_EQ(last_label(), "Resize Drawing");
  const std::vector<float> resized = xs();
  ASSERT_EQ(resized.size(), 3u);
  EXPECT_NEAR(resized[0], 48, 0.01f);
  EXPECT_NEAR(resized[2], 125, 0.01f);
  const std::vector<MarkupPoint> points = markups().at(0).ink_list.at(0);
  EXPECT_NEAR(points[0].y, 100, 0.01f);
  EXPECT_NEAR(points[1].y, 150, 0.01f);
}

TEST_F(AnnotatePage, NotesOpenTheirPopupAndAFailedWriteKeepsTheText) {
  doc.annotate.tool = MarkupTool::Note;
  EXPECT_TRUE(click(100, 100));
  EXPECT_EQ(last_label(), "Note");
  ASSERT_TRUE(doc.annotate.note) << "the new note opens its popup";
  doc.annotate.note->text = "Hello";
  EXPECT_TRUE(click(10, 10)) << "a click while the popup is open only closes it";
  EXPECT_FALSE(doc.annotate.note);
  EXPECT_EQ(last_label(), "Edit Note");
  EXPECT_EQ(markups().size(), 1u);
  EXPECT_EQ(markups()[0].contents, "Hello");

  // Clicking an existing note opens it instead of adding one; unchanged, nothing is written.
  EXPECT_TRUE(click(100, 100));
  ASSERT_TRUE(doc.annotate.note);
  const std::size_t steps = doc.file.undo.size();
  annotate_commit_note(app, doc);
  EXPECT_EQ(doc.file.undo.size(), steps);

  // A write that fails leaves the popup open with what was typed.
  EXPECT_TRUE(click(100, 100));
  doc.annotate.note->text = "Typed before the failure";
  worker_close(*app.worker, doc.file.id);
  annotate_commit_note(app, doc);
  ASSERT_TRUE(doc.annotate.note);
  EXPECT_EQ(doc.annotate.note->text, "Typed before the failure");
  ASSERT_TRUE(app.error_notice);
}

TEST_F(AnnotatePage, TextBoxesAreAddedAndAFailedWriteKeepsTheBoxOpen) {
  doc.annotate.tool = MarkupTool::Text;
  set_annotate_text_size_index(app.prefs, 1);
  EXPECT_TRUE(click(50, 150));  // the page point (50, 50)
  ASSERT_TRUE(doc.annotate.text_box);
  // The point 0.8 × 14 below the click, moved 2 left and 0.25 × 14 + 2 up.
  EXPECT_FLOAT_EQ(doc.annotate.text_box->markup.rect[0], 48);
  EXPECT_FLOAT_EQ(doc.annotate.text_box->markup.rect[3], 50 - 11.2f + 5.5f);
  doc.annotate.text_box->markup.contents = "Hello";
  EXPECT_TRUE(click(150, 150)) << "the click commits the box and does nothing else";
  EXPECT_FALSE(doc.annotate.text_box);
  EXPECT_EQ(last_label(), "Add Text");
  ASSERT_EQ(markups().size(), 1u);
  EXPECT_EQ(markups()[0].subtype, "FreeText");

  // A box on a page the document doesn't have can't be written: it stays open, typed text and all.
  annotate_start_text_box(app, doc, 7, MarkupPoint{10, 10});
  doc.annotate.text_box->markup.contents = "Nothing lost";
  annotate_commit_text_box(app, doc);
  ASSERT_TRUE(doc.annotate.text_box);
  EXPECT_EQ(doc.annotate.text_box->markup.contents, "Nothing lost");
  ASSERT_TRUE(app.error_notice);
  EXPECT_EQ(app.error_notice->title, kMarkupChangeFailed);
}

TEST_F(AnnotatePage, EscapeCancelsOneStepAtATime) {
  doc.annotate.tool = MarkupTool::Shape;
  drag({{100, 100}, {150, 140}});
  doc.annotate.tool = MarkupTool::Pen;
  ASSERT_TRUE(doc.annotate.selected);
  annotate_start_text_box(app, doc, 0, MarkupPoint{10, 10});
  EXPECT_TRUE(annotate_escape(app, doc));  // commits the (empty) box
  EXPECT_FALSE(doc.annotate.text_box);
  EXPECT_TRUE(annotate_escape(app, doc));  // clears the selection
  EXPECT_FALSE(doc.annotate.selected);
  EXPECT_EQ(doc.annotate.tool, MarkupTool::Pen);
  EXPECT_TRUE(annotate_escape(app, doc));  // back to Select
  EXPECT_EQ(doc.annotate.tool, MarkupTool::Select);
  EXPECT_FALSE(annotate_escape(app, doc)) << "then the common chain takes over";

  // Esc during a pen stroke drops it, and the rest of that drag draws nothing.
  doc.annotate.tool = MarkupTool::Pen;
  AreaResponse held;
  held.drag_started = true;
  PointerFacts press = facts(ImVec2(20, 20), ImVec2(20, 20), 7.5);
  EXPECT_TRUE(annotate_page_input(app, doc, area(), held, press));
  EXPECT_TRUE(annotate_escape(app, doc));
  EXPECT_FALSE(doc.annotate.gesture);
  press.pointer = ImVec2(60, 60);
  EXPECT_TRUE(annotate_page_input(app, doc, area(), held, press));
  EXPECT_FALSE(doc.annotate.gesture);
}

TEST(AnnotateHints, EachToolsHintShowsOnceAndABadListIsReplaced) {
  Prefs prefs;
  AnnotateState st;
  st.tool = MarkupTool::Pen;
  annotate_update_hint(prefs, st);
  EXPECT_EQ(st.hint, std::optional<std::string>("Draw with the mouse, a pen or a finger."));
  st.tool = MarkupTool::Highlight;
  annotate_update_hint(prefs, st);
  EXPECT_EQ(st.hint, std::optional<std::string>("Drag over text to highlight it."));
  st.tool = MarkupTool::Pen;
  annotate_update_hint(prefs, st);
  EXPECT_FALSE(st.hint);
  EXPECT_EQ(prefs.extra["annotate.hints_seen"], nlohmann::json({"pen", "highlight"}));

  prefs.extra["annotate.hints_seen"] = nlohmann::json::array({"pen", 3});
  st.tool = MarkupTool::Note;
  annotate_update_hint(prefs, st);
  EXPECT_EQ(prefs.extra["annotate.hints_seen"], nlohmann::json({"note"}));
}

TEST(AnnotateToolRow, ThickOnASelectedRectangleRewritesItAndIsRemembered) {
  const std::filesystem::path data = test::temp_folder("norvane-annotate-row");
  test::EnvGuard env("NORVANE_DATA_DIR", data.string());
  test::HeadlessGui h;
  AppState app;
  app.shared.gui = h.gui.get();
  app.shared.worker = test::spawn_worker();
  Doc doc;
  auto file = worker_open(*app.shared.worker, test::annotated_pdf("[]"), std::nullopt, "row.pdf", std::nullopt);
  ASSERT_TRUE(file);
  doc.file = std::move(*file);
  Markup rect;
  rect.subtype = "Square";
  rect.index = NEW_MARKUP;
  rect.rect = {20, 20, 80, 80};
  rect.width = 2;
  rect.colour = MarkupPalette::colour(4);
  auto added = markups_add_now(app.shared, doc, 0, {rect}, "Rectangle");
  ASSERT_TRUE(added);
  doc.annotate.selected = std::pair<std::uint64_t, std::uint64_t>{0, added->front()};

  ImVec2 origin;
  auto row = [&] {
    origin = ImGui::GetCursorScreenPos();
    annotate_tool_row(app, doc);
  };
  h.frame(row);
  // The options end at the row's right edge: kind, thickness, colours and Delete; the
  // thickness picker's third cell lies 80 to 120 points into its 124.
  const float right = 1280 - ImGui::GetStyle().WindowPadding.x;
  const float delete_w = text_size(FontFamily::Proportional, 14, "Delete").x + 46;
  const float picker_x = right - delete_w - 12 - 36.0f * MarkupPalette::kCount - 12 - 124;
  const float thick_x = picker_x + 2 + 80 + 20;
  const ImVec2 at(thick_x, (800 - 48) / 2 + 24);  // the row is centred on the window
  h.frame(row, at, false);
  h.frame(row, at, true);
  h.frame(row, at, false);
  EXPECT_EQ(doc.file.undo.back().label, "Change Thickness");
  EXPECT_FLOAT_EQ(doc_markups(app.shared, doc)->at(0).at(0).width, 6);
  EXPECT_EQ(extra_number(app.shared.prefs, "annotate.width"), std::optional<std::uint64_t>(2));
  save_prefs(app.shared.prefs);
  std::ifstream in(data / "settings.json");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\"annotate.width\": 2"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace norvane
