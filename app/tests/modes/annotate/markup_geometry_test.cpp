// The geometry the page view works with in Annotate mode: hits, handles, drags, the
// nearest widths and colours, the builders of new markup and where a note's popup goes.
#include <gtest/gtest.h>

#include <cmath>

#include "modes/annotate/builders.h"
#include "modes/annotate/markup_geometry.h"
#include "modes/annotate/page_editors.h"

namespace norvane {
namespace {

// A 200 × 100 point page at 2 pixels per point, its top-left at (10, 20).
PageSlot slot_of(std::uint16_t rotation) {
  // At rotation 0 a page point (x, y) lands on the screen at (10 + 2x, 220 - 2y), as screen y runs
  // down; the expected pixels below follow from this.
  PageSlot s;
  s.min_x = 10;
  s.min_y = 20;
  s.scale = 2;
  s.x1 = 200;
  s.y1 = 100;
  s.rotation = rotation;
  // A quarter turn swaps the sides: the page then takes 200 pixels across and 400 down. The page
  // size itself stays unturned.
  const bool turned = rotation == 90 || rotation == 270;
  s.max_x = s.min_x + (turned ? 100 : 200) * 2;
  s.max_y = s.min_y + (turned ? 200 : 100) * 2;
  return s;
}

Markup square(float x0, float y0, float x1, float y1) {
  Markup m;
  m.subtype = "Square";
  m.rect = {x0, y0, x1, y1};
  return m;
}

TEST(MarkupHit, SixPixelsOutsideHitsSevenDoNotAndTheLastWins) {
  const PageSlot s = slot_of(0);
  Markup a = square(50, 50, 100, 80);  // screen x 110 … 210, y 60 … 120
  a.index = 0;
  // The two squares cover the same area, so only their order in the list can decide which one is
  // hit.
  Markup b = a;
  b.index = 1;
  Markup link = a;
  // The link is last and in the same place, so it would win if links weren't skipped.
  link.subtype = "Link";
  link.index = 2;
  const std::vector<Markup> list{a, b, link};
  struct Case {
    float x, y;
    // Each point tests one edge and is well inside on the other axis. The left edge is at 110, so
    // 104 is 6 away and hits, while 103 is 7 away and doesn't.
    bool hit;
  } cases[] = {{104, 90, true}, {103, 90, false}, {216, 90, true},  {217, 90, false},
               {150, 54, true}, {150, 53, false}, {150, 126, true}, {150, 127, false}};
  for (const Case& c : cases) {
    const auto hit = markup_hit_in(list, s, c.x, c.y);
    EXPECT_EQ(hit.has_value(), c.hit) << c.x << "," << c.y;
    if (hit) {
      EXPECT_EQ(hit->index, 1u) << "the later markup wins; links are never hit";
    }
  }
}

TEST(MarkupHandles, CornersFollowThePageAtEveryRotation) {
  const Markup m = square(20, 10, 60, 30);
  // Handle 0 is the page corner (x0, y0) wherever the rotation puts it.
  struct Case {
    std::uint16_t rotation;
    // Handle 2 is the opposite corner (x1, y1). At 90 degrees page y runs along screen x, so the
    // corner (20, 10) lands at 10 + 2 * 10 = 30 and 20 + 2 * 20 = 60.
    ImVec2 h0, h2;
  } cases[] = {{0, {50, 200}, {130, 160}},
               {90, {30, 60}, {70, 140}},
               {180, {370, 40}, {290, 80}},
               {270, {190, 380}, {150, 300}}};
  for (const Case& c : cases) {
    const auto hs = markup_handles(m, slot_of(c.rotation));
    ASSERT_EQ(hs.size(), 4u);
    EXPECT_FLOAT_EQ(hs[0].at.x, c.h0.x) << c.rotation;
    EXPECT_FLOAT_EQ(hs[0].at.y, c.h0.y) << c.rotation;
    EXPECT_FLOAT_EQ(hs[2].at.x, c.h2.x) << c.rotation;
    EXPECT_FLOAT_EQ(hs[2].at.y, c.h2.y) << c.rotation;
  }
  Markup line;
  line.subtype = "Line";
  line.line = std::array<float, 4>{0, 0, 10, 10};
  // A line has a handle at each end instead of at the corners of its rectangle.
  EXPECT_EQ(markup_handles(line, slot_of(0)).size(), 2u);
  Markup note = square(0, 0, 20, 20);
  note.subtype = "Text";
  // Notes have no handles, so they can be moved but not resized.
  EXPECT_TRUE(markup_handles(note, slot_of(0)).empty());
}

TEST(MarkupDrag, ResizeStopsEightPointsShortMoveShiftsEverything) {
  const Markup m = square(0, 0, 20, 20);
  // Handle 0 dragged 30 to the right and 30 up: 8 points short on each axis.
  EXPECT_EQ(markup_drag(m, DragMode::Resize, 0, {0, 0}, {30, 30}).rect, (std::array<float, 4>{12, 12, 20, 20}));
  // Handle 2 drags the upper right corner. It would end at -30, past the opposite corner, but
  // stops at 8, so the rectangle can't turn inside out.
  EXPECT_EQ(markup_drag(m, DragMode::Resize, 2, {0, 0}, {-50, -50}).rect, (std::array<float, 4>{0, 0, 8, 8}));
  EXPECT_EQ(markup_drag(m, DragMode::Resize, 2, {0, 0}, {10, 5}).rect, (std::array<float, 4>{0, 0, 30, 25}));

  Markup hl = square(10, 10, 50, 20);
  hl.subtype = "Highlight";
  hl.quad_points = {Quad{10, 20, 50, 20, 10, 10, 50, 10}};
  // The last two arguments are where the drag began and where it is now, in page points; their
  // difference (10, -5) is added to the rectangle and to each quad corner.
  const Markup moved = markup_drag(hl, DragMode::Move, 0, {0, 0}, {10, -5});
  EXPECT_EQ(moved.rect, (std::array<float, 4>{20, 5, 60, 15}));
  EXPECT_EQ(moved.quad_points[0], (Quad{20, 15, 60, 15, 20, 5, 60, 5}));
  EXPECT_EQ(hl.rect[0], 10) << "the input is not changed";

  Markup line;
  line.subtype = "Line";
  line.width = 1;
  line.line = std::array<float, 4>{0, 0, 100, 0};
  // Handle 1 is the line's second end; the first stays in place.
  const Markup end_moved = markup_drag(line, DragMode::Resize, 1, {0, 0}, {0, 40});
  EXPECT_EQ(*end_moved.line, (std::array<float, 4>{0, 0, 100, 40}));
  // The rectangle is fitted again with a margin of width 1 plus 6, which gives -7 to 107 across
  // and -7 to 47 up.
  EXPECT_EQ(end_moved.rect, (std::array<float, 4>{-7, -7, 107, 47})) << "the rect follows the line";
}

TEST(MarkupDrag, InkScalesInsideItsInnerRectangle) {
  Markup ink;
  ink.subtype = "Ink";
  ink.width = 3;
  ink.rect = {0, 0, 110, 60};  // inner: 5 … 105, 5 … 55
  ink.ink_list = {{{5, 5}, {55, 30}, {105, 55}}};
  // The inner rectangle grows from 100 by 50 to 200 by 100, so distances from its corner double: x
  // 55 becomes 5 + 50 * 2 = 105. Scaling by the outer rectangle would also stretch the margin,
  // although the pen width stays the same.
  const Markup r = markup_drag(ink, DragMode::Resize, 2, {110, 60}, {210, 110});
  EXPECT_EQ(r.rect, (std::array<float, 4>{0, 0, 210, 110}));
  const auto& p = r.ink_list[0];
  EXPECT_FLOAT_EQ(p[0].x, 5);
  EXPECT_FLOAT_EQ(p[0].y, 5);
  EXPECT_FLOAT_EQ(p[1].x, 105);
  EXPECT_FLOAT_EQ(p[1].y, 55);
  EXPECT_FLOAT_EQ(p[2].x, 205) << "the stroke keeps its margin of width + 2";
  EXPECT_FLOAT_EQ(p[2].y, 105);
}

TEST(MarkupTables, NearestWidthAndColour) {
  struct W {
    float width;
    // 4.5 still goes to the middle width and 4.6 to the widest. Values outside the table, such as
    // 0.1 and 20, take the entry at that end.
    std::size_t index;
  } widths[] = {{2, 0}, {4.5f, 1}, {0.1f, 0}, {3, 1}, {4.6f, 2}, {20, 2}};
  for (const W& w : widths) EXPECT_EQ(nearest_width_index(w.width), w.index) << w.width;
  EXPECT_EQ(nearest_palette_index(Rgb{0.95f, 0.85f, 0.05f}), std::optional<std::size_t>(0));
  EXPECT_EQ(nearest_palette_index(Rgb{0.5f, 0.5f, 0.5f}), std::nullopt);
  // Only green differs from palette colour 0, so the distance is 0.24, just within reach; a
  // distance of 0.26 finds no colour.
  EXPECT_EQ(nearest_palette_index(Rgb{1.0f, 0.83f + 0.24f, 0.0f}), std::optional<std::size_t>(0));
  EXPECT_EQ(nearest_palette_index(Rgb{1.0f, 0.83f + 0.26f, 0.0f}), std::nullopt) << "0.25 is the threshold";
  EXPECT_EQ(nearest_palette_index(std::nullopt), std::nullopt);
}

TEST(MarkupBuilders, ShapesTextInkNotesAndTextBoxes) {
  const Rgb red = MarkupPalette::colour(4);
  // This drag is 0.9 wide, too little for a rectangle, though it's 200 high. The next one is 1.5
  // wide and passes.
  EXPECT_FALSE(make_shape_markup(ShapeKind::Rect, {100, 100}, {100.9f, 300}, red, 3));
  // The drag runs from right to left and downwards, and the corners are put in ascending order.
  const auto sq = make_shape_markup(ShapeKind::Rect, {101.5f, 300}, {100, 100}, red, 3);
  ASSERT_TRUE(sq);
  EXPECT_EQ(sq->subtype, "Square");
  EXPECT_EQ(sq->rect, (std::array<float, 4>{100, 100, 101.5f, 300}));
  // The minimum size for rectangles doesn't apply to a line, so one that ends where it starts is
  // still made.
  const auto line = make_shape_markup(ShapeKind::Line, {5, 5}, {5, 5}, red, 1);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line->line, (std::array<float, 4>{5, 5, 5, 5}));

  // The first rectangle is 0.5 high and the third 0.4 wide. Both are dropped as slivers, which
  // leaves two quads' worth of markups.
  const PageRect rects[] = {{0, 0, 10, 0.5f}, {0, 10, 50, 22}, {0, 30, 0.4f, 40}, {0, 50, 60, 62}};
  const auto hl = make_text_markups(MarkupTool::Highlight, rects, red);
  ASSERT_EQ(hl.size(), 2u);
  EXPECT_EQ(hl[0].quad_points[0], (Quad{0, 22, 50, 22, 0, 10, 50, 10}));
  EXPECT_FLOAT_EQ(hl[0].opacity, 0.55f);
  EXPECT_EQ(make_text_markups(MarkupTool::Strike, rects, red)[0].subtype, "StrikeOut");
  EXPECT_FLOAT_EQ(make_text_markups(MarkupTool::Underline, rects, red)[0].opacity, 1.0f);

  const MarkupPoint three[] = {{0, 0}, {4, 8}, {8, 0}};
  // Three points or fewer at this stage stay as drawn.
  EXPECT_EQ(make_ink_markup(three, red, 3)->ink_list[0], std::vector<MarkupPoint>(std::begin(three), std::end(three)));
  const MarkupPoint four[] = {{0, 0}, {4, 8}, {8, 0}, {12, 8}};
  const auto smoothed = make_ink_markup(four, red, 3)->ink_list[0];
  // From four points on, inner points become a quarter of each neighbour plus half of themselves:
  // y at the second is 0 / 4 + 8 / 2 + 0 / 4 = 4. The two ends stay where the pen started and
  // stopped.
  EXPECT_EQ(smoothed, (std::vector<MarkupPoint>{{0, 0}, {4, 4}, {8, 4}, {12, 8}}));
  EXPECT_FALSE(make_ink_markup({}, red, 3));

  // The note is a 20 point square centred on the given point.
  EXPECT_EQ(make_note_markup({50, 700}, red, "").rect, (std::array<float, 4>{40, 690, 60, 710}));
  // Text of nothing but whitespace makes no box.
  EXPECT_FALSE(make_free_text_markup(" \n\t ", {0, 0}, 14, red));
  const auto box = make_free_text_markup(" a\r\nb", {100, 500}, 14, red);
  ASSERT_TRUE(box);
  // Line ends become a single newline, while the leading space stays because it's part of what was
  // typed.
  EXPECT_EQ(box->contents, " a\nb");
  EXPECT_FLOAT_EQ(box->rect[0], 100);
  // The given point is the upper left corner, so the box grows down from y 500.
  EXPECT_FLOAT_EQ(box->rect[3], 500);
}

TEST(NotePopup, SitsBesideTheNoteWithinTheScreen) {
  const ViewRect screen{0, 0, 1000, 700};
  struct Case {
    ViewRect note;
    float x, y;
  } cases[] = {
      {{100, 100, 120, 120}, 128, 92},   // right of the note
      {{900, 100, 920, 120}, 592, 92},   // near the right edge: to the left
      {{900, 650, 920, 670}, 592, 440},  // near the bottom: at most 260 above it
      {{100, 2, 120, 22}, 128, 8},       // never above the top
  };
  for (const Case& c : cases) {
    // Near the bottom the top is limited to the screen height less 260, so 642 becomes 700 - 260 =
    // 440.
    const ImVec2 p = note_popup_position(c.note, screen);
    EXPECT_FLOAT_EQ(p.x, c.x);
    EXPECT_FLOAT_EQ(p.y, c.y);
  }
  // Neither side has room for it: the left position would be 150 - 308 = -158, and the vertical
  // limit 200 - 260 = -60. The margin of 8 wins in both directions, even if the popup then covers
  // the note.
  const ImVec2 narrow = note_popup_position({150, 100, 170, 120}, {0, 0, 400, 200});
  EXPECT_FLOAT_EQ(narrow.x, 8) << "a narrow window keeps it 8 from the left";
  EXPECT_FLOAT_EQ(narrow.y, 8) << "a window below 268 high puts it 8 below the top";
}

}  // namespace
}  // namespace norvane
