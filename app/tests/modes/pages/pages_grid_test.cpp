// The page grid: which thumbnails may stay after a change, scrolling a row into view,
// the rows built around the view, the requests a frame makes, dragging pages with its
// scroll bands and drop, files dropped between pages, and the tool row's rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app_state.h"
#include "headless_gui.h"
#include "modes/pages/grid_layout.h"
#include "modes/pages/page_ops.h"
#include "modes/pages/pages_drag.h"
#include "modes/pages/pages_grid.h"
#include "modes/pages/pages_toolbar.h"
#include "modes/pages/split_popover.h"
#include "pdf/doc_calls.h"
#include "pdf_fixtures.h"
#include "test_support.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
using Pages = std::vector<std::uint64_t>;

PageBoxEntry box(float w, float h, std::uint16_t rotation = 0) { return PageBoxEntry{{0, 0, w, h}, rotation}; }

std::vector<PageBoxEntry> letters(std::size_t n) { return std::vector<PageBoxEntry>(n, box(612, 792)); }

std::vector<bool> flags(PagesState& s, std::vector<PageBoxEntry> boxes, std::uint64_t version,
                        std::optional<std::uint64_t> first_changed) {
  s.first_changed = first_changed;
  preview_keep_flags(s, std::move(boxes), version);
  return s.keep_preview;
}

TEST(PagesGridTest, KeepFlagsFollowTheFirstChangedPageAndUnchangedBoxes) {
  PagesState s;
  EXPECT_EQ(flags(s, letters(10), 1, std::nullopt), std::vector<bool>(10, true));  // first showing
  // Page 7 moved to the front: every card waits.
  EXPECT_EQ(flags(s, letters(10), 2, 0), std::vector<bool>(10, false));
  // Page 8 moved behind page 9: pages 0 to 7 keep theirs.
  std::vector<bool> want(10, true);
  want[8] = want[9] = false;
  EXPECT_EQ(flags(s, letters(10), 3, 8), want);
  // Page 3 turned (no first page set): only page 3 waits.
  auto turned = letters(10);
  turned[3].rotation = 90;
  want.assign(10, true);
  want[3] = false;
  EXPECT_EQ(flags(s, turned, 4, std::nullopt), want);
  EXPECT_FALSE(s.first_changed);
  // A page count change without a first page: nothing keeps.
  EXPECT_EQ(flags(s, letters(9), 5, std::nullopt), std::vector<bool>(9, false));
}

TEST(PagesGridTest, ScrollTargetBringsTheRowIntoViewOnce) {
  const std::vector<std::pair<float, float>> sizes(60, {612, 792});
  const GridLayout g = grid_layout(sizes, 900, 180);  // 3 columns
  PagesState s;
  // Never shown (no viewport height yet): the row is scrolled to, and the request is used.
  s.scroll_to_page = 30;
  EXPECT_FLOAT_EQ(*grid_scroll_target(s, g), g.rows[10].first - 28);
  EXPECT_FALSE(s.scroll_to_page);
  s.viewport_height = 600;
  s.scroll_to_page = 30;
  EXPECT_FLOAT_EQ(*grid_scroll_target(s, g), g.rows[10].first - 28);
  // A row in view stays; the pending offset waits for a later frame.
  s.scroll_offset = g.rows[10].first - 28;
  s.scroll_to_page = 31;
  s.scroll_request = 50;
  EXPECT_FALSE(grid_scroll_target(s, g));
  EXPECT_FLOAT_EQ(*grid_scroll_target(s, g), 50);
  s.scroll_request = -5;
  EXPECT_FLOAT_EQ(*grid_scroll_target(s, g), 0);
  s.scroll_offset = 500;
  s.scroll_to_page = 0;
  EXPECT_FLOAT_EQ(*grid_scroll_target(s, g), 0);  // never above 0
}

TEST(PagesGridTest, RowsBuiltAreThoseWithin200PointsOfTheView) {
  const std::vector<std::pair<float, float>> sizes(2000, {612, 792});
  const GridLayout g = grid_layout(sizes, 900, 180);
  const float top = 10000, bottom = 10700;
  const auto [first, end] = grid_rows_to_build(g, top, bottom);
  ASSERT_LT(first, end);
  EXPECT_GE(g.rows[first].first + g.rows[first].second, top - 200);
  EXPECT_LT(g.rows[first - 1].first + g.rows[first - 1].second, top - 200);
  EXPECT_LE(g.rows[end - 1].first, bottom + 200);
  EXPECT_GT(g.rows[end].first, bottom + 200);
  EXPECT_EQ(grid_rows_to_build(g, 0, 700).first, 0u);
  EXPECT_EQ(grid_rows_to_build(g, 1e9f, 1e9f + 700).first, g.rows.size());
}

TEST(PagesGridTest, TurnedPagesAreLaidOutAndRequestedAtTheirTurnedSize) {
  PageInfo turned;
  turned.x1 = 612, turned.y1 = 792, turned.rotation = 90;
  PageInfo half = turned;
  half.rotation = 180;
  const auto sizes = grid_page_sizes(std::vector<PageInfo>{turned, half});
  EXPECT_EQ(sizes[0], (std::pair<float, float>{792, 612}));
  EXPECT_EQ(sizes[1], (std::pair<float, float>{612, 792}));
  RenderRequest a, b, c;
  a.page = 1, b.page = 2, c.page = 3;
  const auto ordered = order_grid_requests({{true, a}, {false, b}, {true, c}}, {RenderRequest{}});
  ASSERT_EQ(ordered.size(), 4u);
  EXPECT_EQ(ordered[0].page, 2u);
  EXPECT_EQ(ordered[1].page, 1u);
  EXPECT_EQ(ordered[2].page, 3u);
}

// A drag on a grid of 7 pages in 3 columns, its viewport on screen from (0, 100) to
// (900, 700) and the content's origin at (0, 100).
PagesState drag_grid() {
  const std::vector<std::pair<float, float>> sizes(7, {612, 792});
  PagesState s;
  s.last_layout = grid_layout(sizes, 900, 180);
  s.grid_origin = ImVec2(0, 100);
  s.viewport = std::pair{ImVec2(0, 100), ImVec2(900, 700)};
  s.scroll_offset = 100;
  return s;
}

TEST(PagesGridTest, DragScrollsInTheEdgeBandsAndDropsAtTheGapUnderThePointer) {
  const auto viewport = drag_grid().viewport;
  EXPECT_NEAR(*drag_scroll_step(670, viewport), 10.0f / 3, 1e-4);
  EXPECT_FLOAT_EQ(*drag_scroll_step(661, viewport), 2);
  EXPECT_FLOAT_EQ(*drag_scroll_step(750, viewport), 20);
  EXPECT_FLOAT_EQ(*drag_scroll_step(100, viewport), -40.0f / 3);
  EXPECT_FALSE(drag_scroll_step(400, viewport));
  EXPECT_FALSE(drag_scroll_step(680, std::nullopt));

  PagesState s = drag_grid();
  PageSelection& sel = s.selection;
  ViewState view;
  sel.pages = {1, 2};
  // Dragging unselected page 4 selects it alone and drags it alone.
  pages_drag_start(PagesSelRef{s, view, Mode::Pages, 7}, 4);
  EXPECT_EQ(*s.dragging, Pages{4});
  EXPECT_EQ(view.current_page, 4u);
  sel.pages = {1, 2};
  pages_drag_start(PagesSelRef{s, view, Mode::Pages, 7}, 2);
  EXPECT_EQ(*s.dragging, (Pages{1, 2}));

  bool repaint = false;
  const auto [tmin, tmax] = grid_thumbnail(s.last_layout, 6);
  const ImVec2 right_half(tmax.x - 6, 100 + (tmin.y + tmax.y) / 2);
  EXPECT_FALSE(pages_drag_step(s, ImVec2(right_half.x, 690), true, repaint));
  EXPECT_TRUE(repaint);
  EXPECT_FLOAT_EQ(*s.scroll_request, 100 + 20.0f / 3 * 1.5f);
  auto move = pages_drag_step(s, right_half, false, repaint);
  ASSERT_TRUE(move);
  EXPECT_EQ(move->pages, (Pages{1, 2}));
  EXPECT_EQ(move->gap, 7u);
  EXPECT_FALSE(s.dragging);
  EXPECT_FALSE(s.drop_gap);

  // A release without any pointer drops at the last gap; without one, nothing moves.
  s.dragging = Pages{0};
  s.drop_gap = 3;
  EXPECT_FALSE(pages_drag_step(s, std::nullopt, true, repaint));
  move = pages_drag_step(s, std::nullopt, false, repaint);
  ASSERT_TRUE(move);
  EXPECT_EQ(move->gap, 3u);
  s.dragging = Pages{0};
  EXPECT_FALSE(pages_drag_step(s, std::nullopt, false, repaint));
  EXPECT_FALSE(s.dragging);
}

TEST(PagesGridTest, GhostFitsIn90PointsAndNeverGrows) {
  const auto [a0, a1] = ghost_rect(ImVec2(100, 100), 180, 232.94f);
  EXPECT_FLOAT_EQ(a0.x, 112);
  EXPECT_NEAR(a1.x - a0.x, 69.55f, 0.01f);
  EXPECT_FLOAT_EQ(a1.y - a0.y, 90);
  const auto [b0, b1] = ghost_rect(ImVec2(0, 0), 60, 80);
  EXPECT_FLOAT_EQ(b1.x - b0.x, 60);
  EXPECT_FLOAT_EQ(b1.y - b0.y, 80);
}

TEST(PagesGridTest, FilesGoToTheGapUnderThePointerTheLastGapShownOrTheEnd) {
  PagesState s = drag_grid();
  const auto [tmin, tmax] = grid_thumbnail(s.last_layout, 2);
  const ImVec2 over3(tmin.x + 6, 100 + (tmin.y + tmax.y) / 2);  // left half of page 2
  const ImVec2 outside(2000, 2000);
  EXPECT_EQ(files_drop_gap(s, outside, over3, 7), 2u);
  EXPECT_EQ(files_drop_gap(s, std::nullopt, outside, 7), 7u);
  s.drop_gap = 3;
  EXPECT_EQ(files_drop_gap(s, std::nullopt, outside, 7), 3u);
  EXPECT_EQ(files_drop_gap(s, std::nullopt, std::nullopt, 2), 2u);  // never past the end
  s.viewport.reset();
  s.drop_gap.reset();
  EXPECT_EQ(files_drop_gap(s, over3, over3, 7), 7u);

  // Hovering files move the gap over the grid and clear it outside and when they leave.
  s = drag_grid();
  pages_files_hover(s, 1, over3);
  EXPECT_EQ(s.drop_gap, 2u);
  pages_files_hover(s, 1, std::nullopt);
  EXPECT_EQ(s.drop_gap, 2u);
  pages_files_hover(s, 1, outside);
  EXPECT_FALSE(s.drop_gap);
  pages_files_hover(s, 1, over3);
  pages_files_hover(s, 0, over3);
  EXPECT_FALSE(s.drop_gap);
  EXPECT_FALSE(s.files_hovered);
}

TEST(PagesGridTest, DroppedFilesAreInsertedAtTheGapAndReported) {
  AppState app;
  app.shared.worker = test::spawn_worker();
  app.shared.automation_on = true;
  Doc doc;
  doc.file = test::open_doc(*app.shared.worker, test::to_bytes(test::blank_pdf(3)));
  doc.mode = Mode::Pages;
  const fs::path folder = test::temp_folder("norvane-grid-drop");
  const fs::path two = folder / "two.pdf";
  {
    const std::string bytes = test::blank_pdf(2);
    std::ofstream(two, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  doc.pages.drop_gap = 1;  // the marker shown last; no pointer over the grid
  pages_drop_files(app, doc, {two});
  EXPECT_EQ(doc.file.page_count(), 5u);
  ASSERT_TRUE(doc.status);
  EXPECT_EQ(doc.status->text, "Added 2 pages.");
  EXPECT_FALSE(doc.pages.drop_gap);
  EXPECT_EQ(doc.pages.selection.pages, (std::set<std::uint64_t>{1, 2}));
  pages_drop_files(app, doc, {folder / "missing.pdf"});
  EXPECT_EQ(doc.file.page_count(), 5u);
  EXPECT_NE(doc.status->text, "Added 2 pages.");
}

TEST(PagesGridTest, ToolRowEnablesCommandsByTheTargets) {
  const ToolRowState none = tool_row_state(5, {2});  // nothing selected: the current page
  EXPECT_TRUE(none.turn && none.remove && none.extract && none.split);
  EXPECT_EQ(none.insert_after, 2u);
  EXPECT_FALSE(tool_row_state(3, {0, 1, 2}).remove);  // every page selected
  EXPECT_TRUE(tool_row_state(3, {0, 1, 2}).turn);
  const ToolRowState one = tool_row_state(1, {0});
  EXPECT_FALSE(one.split);
  EXPECT_FALSE(one.remove);
  const ToolRowState empty = tool_row_state(4, {});
  EXPECT_FALSE(empty.turn || empty.remove || empty.extract);
  EXPECT_EQ(empty.insert_after, 3u);

  EXPECT_EQ(tool_row_middle_text(1), "Drag pages to reorder them. Drop PDFs or images between pages to add them.");
  EXPECT_EQ(tool_row_middle_text(2), "2 pages selected");
  EXPECT_FLOAT_EQ(tool_row_middle_x(500, 100, 300, 800), 450);
  EXPECT_FLOAT_EQ(tool_row_middle_x(500, 100, 480, 800), 480);
  EXPECT_FLOAT_EQ(tool_row_middle_x(500, 100, 300, 520), 420);
  EXPECT_FLOAT_EQ(tool_row_middle_x(500, 400, 300, 520), 300);  // cut at the right end

  EXPECT_EQ(split_pages_bound(1), 1u);
  EXPECT_EQ(split_pages_bound(5), 4u);
  EXPECT_EQ(split_count_text(1), "That gives one file.");
  EXPECT_EQ(split_count_text(3), "Makes 3 files.");

  // The turn icon's arc ends at the left for "left" and mirrors for "right".
  const auto left = rotate_icon_arc(ImVec2(0, 0), true), right = rotate_icon_arc(ImVec2(0, 0), false);
  ASSERT_EQ(left.size(), 17u);
  EXPECT_LT(left.back().x, left.front().x);
  EXPECT_FLOAT_EQ(right.back().x, -left.back().x);
}

// A document of Letter pages in Pages mode on a headless window.
struct GridWindow {
  test::HeadlessGui h;
  AppState app;
  Doc doc;
  explicit GridWindow(std::size_t pages) {
    app.shared.gui = h.gui.get();
    doc.mode = Mode::Pages;
    doc.file.version = 1;
    doc.file.info.pages.assign(pages, PageInfo{0, 0, 612, 792});
  }
  void frame(ImVec2 at = ImVec2(-FLT_MAX, -FLT_MAX), bool down = false) {
    app.shared.render_queue.clear();
    h.frame([&] { pages_frame(app, doc); }, at, down);
  }
};

// The first frame asks for the visible thumbnails first and for no page beyond the rows
// around the view.
TEST(PagesGridTest, FrameRequestsOnlyTheRowsAroundTheView) {
  GridWindow w(2000);
  AppState& app = w.app;
  Doc& doc = w.doc;
  w.frame();
  w.frame();
  const auto& wanted = app.shared.render_queue;
  ASSERT_FALSE(wanted.empty());
  const std::uint64_t cols = doc.pages.last_layout.columns;
  EXPECT_EQ(wanted.front().page, 0u);
  EXPECT_LT(wanted.size(), 10 * cols);
  for (const RenderRequest& r : wanted) EXPECT_EQ(r.width, 480u);
  EXPECT_EQ(doc.pages.selection.pages, (std::set<std::uint64_t>{0}));
  // Scrolled far down, the requests follow the view.
  doc.pages.scroll_request = 100000;
  w.frame();
  w.frame();
  ASSERT_FALSE(app.shared.render_queue.empty());
  const std::uint64_t row = app.shared.render_queue.front().page / cols;
  EXPECT_GE(doc.pages.last_layout.rows[row].first + doc.pages.last_layout.rows[row].second,
            doc.pages.scroll_offset - 1);
}

// Clicks on a card with the pointer of a headless window: a click with Ctrl from the
// button's own modifiers adds a page, and a double-click opens the page in View mode.
TEST(PagesGridTest, ClicksSelectAndADoubleClickOpensThePage) {
  GridWindow w(6);
  Doc& doc = w.doc;
  auto frame = [&](ImVec2 at, bool down) { w.frame(at, down); };
  frame(ImVec2(-FLT_MAX, -FLT_MAX), false);
  auto centre = [&](std::uint64_t p) {
    const auto [a, b] = grid_thumbnail(doc.pages.last_layout, p);
    return ImVec2(doc.pages.grid_origin.x + (a.x + b.x) / 2, doc.pages.grid_origin.y + (a.y + b.y) / 2);
  };
  const ImVec2 four = centre(4), two = centre(2);
  frame(four, true);
  w.h.gui->input().button_mods = FrameInput::ButtonMods{true, false};
  frame(four, false);
  w.h.gui->input().button_mods.reset();
  EXPECT_EQ(doc.pages.selection.pages, (std::set<std::uint64_t>{0, 4}));
  EXPECT_EQ(doc.mode, Mode::Pages);
  frame(two, true);
  frame(two, false);
  frame(two, true);
  frame(two, false);
  EXPECT_EQ(doc.mode, Mode::View);
  EXPECT_EQ(doc.pages.selection.pages, (std::set<std::uint64_t>{2}));
  ASSERT_TRUE(doc.view.pending_jump);
  EXPECT_EQ(doc.view.pending_jump->page, 2u);
}

// A drag from a card and, at once, a press where it began (a second drag of the same
// card) is no double-click: the page stays in the grid.
TEST(PagesGridTest, APressRightAfterADragIsNoDoubleClick) {
  GridWindow w(6);
  Doc& doc = w.doc;
  w.frame(ImVec2(-FLT_MAX, -FLT_MAX), false);
  const auto [a, b] = grid_thumbnail(doc.pages.last_layout, 1);
  const ImVec2 one(doc.pages.grid_origin.x + (a.x + b.x) / 2, doc.pages.grid_origin.y + (a.y + b.y) / 2);
  w.frame(one, true);
  for (int step = 1; step <= 4; ++step) w.frame(ImVec2(one.x + 30.0f * static_cast<float>(step), one.y), true);
  w.frame(ImVec2(one.x + 120, one.y), false);
  w.frame(one, false);
  w.frame(one, true);
  EXPECT_EQ(doc.mode, Mode::Pages);
  w.frame(one, false);
}

// The tool row in a headless window: the Insert button opens its menu and a second
// click closes it; a Split request opens the popover only with two pages or more and
// is used up either way.
TEST(PagesGridTest, ToolRowPopupsOpenAndCloseByTheirButtons) {
  GridWindow w(1);
  bool insert_open = false, split_open = false;
  auto row = [&](ImVec2 at, bool down) {
    w.h.frame(
        [&] {
          pages_tool_row(w.app, w.doc);
          insert_open = ImGui::IsPopupOpen("##pages-insert");
          split_open = ImGui::IsPopupOpen("##pages-split");
        },
        at, down);
  };
  const ImVec2 nowhere(-FLT_MAX, -FLT_MAX);
  row(nowhere, false);
  w.doc.pages.popover_request = "split";
  row(nowhere, false);
  EXPECT_FALSE(w.doc.pages.popover_request);
  EXPECT_FALSE(split_open);
  w.doc.file.info.pages.assign(5, PageInfo{0, 0, 612, 792});
  w.doc.pages.popover_request = "split";
  row(nowhere, false);
  row(nowhere, false);
  EXPECT_TRUE(split_open);
  w.doc.pages.popover_request = "other";
  row(nowhere, false);
  EXPECT_EQ(w.doc.pages.popover_request, "other");  // not a popup of this row
  w.doc.pages.popover_request.reset();

  // The buttons sit side by side from the row's left, 2 apart, centred in the window's
  // 800-point height: Left, Right, Delete, then Insert (each 56 wide).
  const float left = ImGui::GetStyle().WindowPadding.x;
  const ImVec2 insert(left + 3 * 58 + 28, 400);
  auto click = [&](ImVec2 at) {
    row(at, false);
    row(at, true);
    row(at, false);
    row(at, false);
  };
  click(ImVec2(1000, 700));  // a click elsewhere closes the popover
  EXPECT_FALSE(split_open);
  click(insert);
  EXPECT_TRUE(insert_open);
  click(insert);
  EXPECT_FALSE(insert_open);
  click(insert);
  EXPECT_TRUE(insert_open);
}

}  // namespace
}  // namespace norvane
