#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "test_support.h"
#include "view/view_bar.h"
#include "view/view_layout.h"

namespace norvane {
namespace {

using test::page_of_size;

PageSlot slot_for(float w, float h, std::uint16_t rotation, float scale) {
  PageSlot s;
  s.min_x = 100;
  s.min_y = 50;
  s.x0 = 10;
  s.y0 = 20;
  s.x1 = 10 + w;
  s.y1 = 20 + h;
  s.rotation = rotation;
  s.scale = scale;
  PageSize d = displayed_size(PageInfo{s.x0, s.y0, s.x1, s.y1, rotation, 0, false});
  s.max_x = s.min_x + d.width * scale;
  s.max_y = s.min_y + d.height * scale;
  return s;
}

TEST(ViewGeometry, MappingsRoundTripInEveryRotation) {
  struct Case {
    std::uint16_t rotation;
    float corner_x, corner_y;  // the page point at the slot's top-left corner
  };
  // Box 10..622 × 20..812.
  for (Case c : {Case{0, 10, 812}, Case{90, 10, 20}, Case{180, 622, 20}, Case{270, 622, 812}, Case{45, 10, 812}}) {
    SCOPED_TRACE(c.rotation);
    PageSlot s = slot_for(612, 792, c.rotation, 1.5f);
    ImVec2 tl = screen_to_page(s, s.min_x, s.min_y);
    EXPECT_NEAR(tl.x, c.corner_x, 1e-3);
    EXPECT_NEAR(tl.y, c.corner_y, 1e-3);
    for (ImVec2 p : {ImVec2(10, 20), ImVec2(300, 700), ImVec2(-50, 1000), ImVec2(622, 812)}) {
      ImVec2 sc = page_to_screen(s, p.x, p.y);
      ImVec2 back = screen_to_page(s, sc.x, sc.y);
      EXPECT_NEAR(back.x, p.x, 1e-3);
      EXPECT_NEAR(back.y, p.y, 1e-3);
    }
    // The far corner of the box lands on the slot's bottom-right corner.
    ViewRect r = page_rect_to_screen(s, 10, 20, 622, 812);
    EXPECT_NEAR(r.max_x, s.max_x, 1e-3);
    EXPECT_NEAR(r.max_y, s.max_y, 1e-3);
  }
}

TEST(ViewGeometry, SlotUnderAPointAndTheCurrentPage) {
  // Two pages of a row 12 apart, and a second row below.
  std::vector<PageSlot> slots(3);
  slots[0] = {0, 0, 100, 200, 0};
  slots[1] = {112, 0, 212, 200, 1};
  slots[2] = {0, 212, 100, 412, 2};
  EXPECT_EQ(page_slot_containing(slots, 100, 200)->page, 0u);  // edges belong to the slot
  EXPECT_EQ(page_slot_containing(slots, 105, 50), nullptr);    // the gap, searched strictly
  EXPECT_EQ(page_slot_at(slots, 104, 50)->page, 0u);
  EXPECT_EQ(page_slot_at(slots, 109, 50)->page, 1u);
  EXPECT_EQ(page_slot_at(slots, 50, 203)->page, 0u);  // between rows: the nearer one
  EXPECT_EQ(page_slot_at(slots, 50, 209)->page, 2u);
  std::vector<PageSlot> one{slots[1]};
  EXPECT_EQ(page_slot_at(one, -5000, 9000)->page, 1u);
  EXPECT_EQ(page_slot_at({}, 0, 0), nullptr);

  // Equal visible heights: the lower index; one pixel more makes the other current.
  std::vector<PageSlot> col(2);
  col[0] = {0, -100, 100, 200, 4};
  col[1] = {0, 212, 100, 512, 5};
  EXPECT_EQ(current_page_of(col, ViewRect{0, 0, 100, 412}), 4u);
  col[0].min_y -= 1, col[0].max_y -= 1, col[1].min_y -= 1, col[1].max_y -= 1;
  EXPECT_EQ(current_page_of(col, ViewRect{0, 0, 100, 412}), 5u);
  EXPECT_EQ(current_page_of({}, ViewRect{}), std::nullopt);
}

TEST(ViewGeometry, SetZoomClampsAndAnchorsAtTheCentre) {
  ViewState v;
  set_zoom(v, ZoomMode::scale(20));
  EXPECT_EQ(v.zoom, ZoomMode::scale(8));
  EXPECT_FALSE(v.zoom_anchor);  // no slots: no anchor
  set_zoom(v, ZoomMode::scale(0.01f));
  EXPECT_EQ(v.zoom, ZoomMode::scale(0.1f));

  std::vector<PageInfo> pages(3, page_of_size(612, 792));
  v = ViewState{};
  v.zoom = ZoomMode::scale(1);
  ViewRect area{0, 0, 1000, 700};
  view_layout(v, pages, area, 1);
  v.scroll_y = 400;
  view_layout(v, pages, area, 1);
  const PageSlot* before = page_slot_at(v.slots, 500, 350);
  ImVec2 point = screen_to_page(*before, 500, 350);
  set_zoom(v, ZoomMode::scale(3));
  ASSERT_TRUE(v.zoom_anchor);
  view_layout(v, pages, area, 1);
  const PageSlot* after = slot_of_page(v.slots, before->page);
  ASSERT_NE(after, nullptr);
  ImVec2 again = page_to_screen(*after, point.x, point.y);
  EXPECT_NEAR(again.x, 500, 1.0);
  EXPECT_NEAR(again.y, 350, 1.0);
}

TEST(ViewLayout, TheCurrentPageStaysInPlaceWhenSizesAboveItArrive) {
  std::vector<PageInfo> pages(20, page_of_size(612, 792));
  ViewState v;
  v.zoom = ZoomMode::scale(1);
  ViewRect area{0, 0, 1000, 700};
  v.pending_jump = PageJump{12, 0.25f};
  view_layout(v, pages, area, 1);
  ASSERT_EQ(v.current_page, 12u);
  const PageSlot before = *slot_of_page(v.slots, 12);
  for (std::size_t i = 0; i < 12; ++i) pages[i] = page_of_size(1200, 400);  // wider and lower
  keep_current_page_in_place(v);
  view_layout(v, pages, area, 1);
  const PageSlot* after = slot_of_page(v.slots, 12);
  ASSERT_NE(after, nullptr);
  EXPECT_NEAR(after->min_x, before.min_x, 1.0);
  EXPECT_NEAR(after->min_y, before.min_y, 1.0);
  EXPECT_EQ(v.current_page, 12u);
}

// A tool row that comes above the view (or goes) moves the view's top and, in a fitted
// zoom, changes the zoom: the current page keeps its place in the view. Its top stays
// as far below the view's top as it was; when the top was above the view, the same
// point of the page stays at the view's top. The same holds for a page kept in place
// while sizes above it arrive in the frame the row comes.
TEST(ViewLayout, TheCurrentPageKeepsItsPlaceWhenABarComesAboveTheView) {
  std::vector<PageInfo> pages(5, page_of_size(612, 792));
  const ViewRect without{0, 0, 1000, 700}, with{0, 53, 1000, 700};
  struct Case {
    const char* what;
    ZoomMode zoom;
    float scrolled;  // after the jump to the page's top
    bool sizes_arrive;
  };
  for (Case c :
       {Case{"fit page", ZoomMode::fit_page(), 0, false}, Case{"fit page, mid-page", ZoomMode::fit_page(), 300, false},
        Case{"scale, sizes arrive", ZoomMode::scale(1), 0, true}}) {
    SCOPED_TRACE(c.what);
    for (bool coming : {true, false}) {
      SCOPED_TRACE(coming ? "the row comes" : "the row goes");
      const ViewRect& before = coming ? without : with;
      const ViewRect& after = coming ? with : without;
      std::vector<PageInfo> sizes = pages;
      ViewState v;
      v.first_layout = false;
      v.zoom = c.zoom;
      v.pending_jump = PageJump{2, 0};
      view_layout(v, sizes, before, 1);
      v.scroll_y += c.scrolled;
      view_layout(v, sizes, before, 1);
      const PageSlot was = *slot_of_page(v.slots, 2);
      const ImVec2 at_top = screen_to_page(was, 500, before.min_y);
      if (c.sizes_arrive) {
        sizes[0] = page_of_size(1200, 400);
        keep_current_page_in_place(v);
      }
      view_layout(v, sizes, after, 1);
      const PageSlot* now = slot_of_page(v.slots, 2);
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(v.current_page, 2u);
      if (was.min_y >= before.min_y) {
        EXPECT_NEAR(now->min_y - after.min_y, was.min_y - before.min_y, 1.0);
      } else {
        EXPECT_NEAR(page_to_screen(*now, at_top.x, at_top.y).y, after.min_y, 1.0);
      }
    }
  }
}

TEST(ViewLayout, ZoomModesResolve) {
  std::vector<PageInfo> pages(4, page_of_size(612, 792));
  ViewRect area{0, 0, 1000, 700};
  {
    // FitWidth in a 1000 px view: 956 / 612, the page centred with 22 px each side.
    ViewState v;
    v.first_layout = false;
    view_layout(v, pages, area, 1);
    EXPECT_NEAR(v.px_per_pt, 956.0f / 612.0f, 1e-4);
    ASSERT_FALSE(v.slots.empty());
    EXPECT_NEAR(v.slots[0].min_x, 22, 1e-3);
    EXPECT_NEAR(v.slots[0].max_x - v.slots[0].min_x, 956, 1e-2);
  }
  {
    // First opening in a 2000 px wide view: Scale 1.25, kept afterwards.
    ViewState v;
    ViewRect wide{0, 0, 2000, 900};
    view_layout(v, pages, wide, 1);
    EXPECT_EQ(v.zoom, ZoomMode::scale(1.25f));
    EXPECT_FLOAT_EQ(v.px_per_pt, 1.6666667f);
    view_layout(v, pages, wide, 1);
    EXPECT_FLOAT_EQ(v.px_per_pt, 1.6666667f);
  }
  struct Case {
    ZoomMode zoom;
    float expect;
  };
  for (Case c : {Case{ZoomMode::scale(1), 1.3333334f}, Case{ZoomMode::scale(20), 10.666667f},
                 Case{ZoomMode::scale(0.01f), 0.13333334f}, Case{ZoomMode::fit_page(), 668.0f / 792.0f}}) {
    ViewState v;
    v.zoom = c.zoom;
    EXPECT_NEAR(resolve_zoom(v, pages, 1000, 700), c.expect, 1e-5);
  }
  // FitPage in TwoPages on the last page of an odd document fits twice its width.
  std::vector<PageInfo> odd{page_of_size(612, 792), page_of_size(612, 792), page_of_size(300, 400)};
  ViewState v;
  v.layout = PageLayout::TwoPages;
  v.zoom = ZoomMode::fit_page();
  v.current_page = 2;
  EXPECT_NEAR(resolve_zoom(v, odd, 1000, 700), std::min(944.0f / 600.0f, 668.0f / 400.0f), 1e-5);
}

TEST(ViewLayout, JumpsAndPageTurningInOnePageLayouts) {
  std::vector<PageInfo> pages(10, page_of_size(612, 792));
  ViewRect area{0, 0, 1000, 700};
  ViewState v;
  v.first_layout = false;
  v.zoom = ZoomMode::scale(1);
  v.pending_jump = PageJump{2000, 0};
  view_layout(v, pages, area, 1);
  EXPECT_EQ(v.current_page, 9u);  // a jump past the end shows the last page

  v.layout = PageLayout::Single;
  v.pending_jump = PageJump{5, 0};
  view_layout(v, pages, area, 1);
  ASSERT_EQ(v.slots.size(), 1u);
  EXPECT_EQ(v.slots[0].page, 5u);
  EXPECT_NEAR(v.slots[0].min_y, 16, 1e-3);  // from its top
  ViewInput in;
  in.pointer_in_view = true;
  in.pointer = ImVec2(500, 300);
  in.wheel_dy = -1000;
  view_apply_input(v, pages, in);  // scroll to the bottom of page 6
  view_layout(v, pages, area, 1);
  in.wheel_dy = -60;
  view_apply_input(v, pages, in);
  view_apply_input(v, pages, in);
  EXPECT_FALSE(v.pending_jump);  // 120 is not yet past 120
  view_apply_input(v, pages, in);
  ASSERT_TRUE(v.pending_jump);
  EXPECT_EQ(v.pending_jump->page, 6u);
  view_layout(v, pages, area, 1);
  EXPECT_EQ(v.slots[0].page, 6u);
  EXPECT_NEAR(v.slots[0].min_y, 16, 1e-3);
  in.wheel_dy = 130;
  view_apply_input(v, pages, in);
  ASSERT_TRUE(v.pending_jump);
  EXPECT_EQ(v.pending_jump->page, 5u);
  EXPECT_EQ(v.pending_jump->within, 1);
  view_layout(v, pages, area, 1);
  EXPECT_NEAR(v.slots[0].max_y, 700 - 16, 1e-2);  // its bottom 16 above the view's bottom

  // TwoPages on 4 and 5 turns to 6 and 7; at the start turning back does nothing.
  v.layout = PageLayout::TwoPages;
  v.zoom = ZoomMode::scale(0.5f);
  v.pending_jump = PageJump{5, 0};
  view_layout(v, pages, area, 1);
  in.wheel_dy = -130;
  view_apply_input(v, pages, in);
  ASSERT_TRUE(v.pending_jump);
  EXPECT_EQ(v.pending_jump->page, 6u);
  view_layout(v, pages, area, 1);
  ASSERT_EQ(v.slots.size(), 2u);
  EXPECT_EQ(v.slots[0].page, 6u);
  v.pending_jump = PageJump{0, 0};
  view_layout(v, pages, area, 1);
  in.wheel_dy = 500;
  view_apply_input(v, pages, in);
  EXPECT_FALSE(v.pending_jump);

  // A document that shrank below the first page shows its last page.
  v.layout = PageLayout::Single;
  v.first_page = 9;
  std::vector<PageInfo> fewer(4, page_of_size(612, 792));
  view_layout(v, fewer, area, 1);
  EXPECT_EQ(v.slots[0].page, 3u);
}

// A document closed and reopened again and again shows the same place each time: the
// place recorded from the view, jumped to on reopening, is where the view was. Only a
// view whose top lies in the gap above a page, more than a jump's margin above it, comes
// back with that page 16 pixels below its top (and stays there).
TEST(ViewLayout, AReadingPlaceReopensWhereItWasLeft) {
  std::vector<PageInfo> pages(10, page_of_size(200, 200));  // 800 pixels high at 300 %, 12 apart
  ViewRect area{0, 40, 1920, 1080};
  const PageLayout layouts[] = {PageLayout::Continuous, PageLayout::Single, PageLayout::TwoPages,
                                PageLayout::TwoPagesContinuous};
  struct Case {
    float scroll, reopens_at;
  };
  const Case cases[] = {{0, 0}, {10, 10}, {806, 812}, {812, 812}, {820, 820}, {1036, 1036}, {1700.3f, 1700.3f}};
  for (PageLayout layout : layouts) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "layout " << static_cast<int>(layout) << ", scroll " << c.scroll);
      ViewState v;
      v.first_layout = false;
      v.layout = layout;
      v.zoom = ZoomMode::scale(3);
      v.pending_jump = PageJump{4, 0};
      view_layout(v, pages, area, 1);
      float want = v.scroll_y;  // one-page layouts: page 5 from its top
      if (!one_page_layout(layout)) {
        v.scroll_y = c.scroll;
        view_layout(v, pages, area, 1);
        want = c.reopens_at;
      }
      PageJump place = reading_place(v);
      for (int reopening = 1; reopening <= 3; ++reopening) {
        SCOPED_TRACE(::testing::Message() << "reopening " << reopening);
        ViewState again;
        again.first_layout = false;
        again.layout = layout;
        again.zoom = v.zoom;
        again.pending_jump = place;
        view_layout(again, pages, area, 1);
        EXPECT_NEAR(again.scroll_y, want, 0.5f);
        place = reading_place(again);
      }
    }
  }
}

TEST(ViewLayout, ScrollRectIntoView) {
  std::vector<PageInfo> pages(3, page_of_size(612, 792));
  ViewRect area{0, 0, 1000, 700};
  ViewState v;
  v.first_layout = false;
  v.zoom = ZoomMode::scale(1);
  view_layout(v, pages, area, 1);
  const PageSlot s = v.slots[0];
  auto rect_at = [&](float sx0, float sy0, float sx1, float sy1) {
    ImVec2 a = screen_to_page(s, sx0, sy0), b = screen_to_page(s, sx1, sy1);
    return std::array<float, 4>{a.x, a.y, b.x, b.y};
  };
  auto r = rect_at(200, 300, 260, 320);  // 30 px inside: nothing changes
  scroll_rect_into_view(v, pages, 0, r[0], r[1], r[2], r[3]);
  EXPECT_EQ(v.scroll_y, 0);
  r = rect_at(190, 600, 250, 690);  // 10 px from the bottom edge: centred vertically only
  scroll_rect_into_view(v, pages, 0, r[0], r[1], r[2], r[3]);
  EXPECT_NEAR(v.scroll_y, 645 - 350, 1e-2);
  EXPECT_EQ(v.scroll_x, 0);
  // A page without a slot: a jump placing the rectangle's top 120 points down.
  scroll_rect_into_view(v, pages, 2, 0, 300, 100, 500);
  ASSERT_TRUE(v.pending_jump);
  EXPECT_EQ(v.pending_jump->page, 2u);
  EXPECT_NEAR(v.pending_jump->within, (292.0f - 120) / 792, 1e-5);
}

TEST(ViewBar, ZoomSteps) {
  struct Case {
    float factor;
    float in, out;
  };
  for (Case c : {Case{1, 1.25f, 0.75f}, Case{0.25f, 0.33f, 0.1f}, Case{6, 8, 4}, Case{8, 8, 6}, Case{0.1f, 0.25f, 0.1f},
                 Case{1.17f, 1.25f, 1}, Case{0.95f, 1, 0.75f}}) {
    SCOPED_TRACE(c.factor);
    float px = c.factor * 1.3333334f;
    EXPECT_FLOAT_EQ(zoom_step_factor(px, true), c.in);
    EXPECT_FLOAT_EQ(zoom_step_factor(px, false), c.out);
  }
  ViewState v;
  v.zoom = ZoomMode::fit_width();
  v.px_per_pt = 1.3333334f;
  zoom_step(v, true);
  EXPECT_EQ(v.zoom, ZoomMode::scale(1.25f));
}

TEST(ViewBar, GoToPageEntry) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> page;  // 0-based page jumped to on a 12-page document
  };
  for (Case c :
       {Case{"0", 0}, Case{"1", 0}, Case{"+1", 0}, Case{" 7 ", 6}, Case{"99999", 11}, Case{"-3", {}}, Case{"3a", {}},
        Case{"", {}}, Case{"+", {}}, Case{"18446744073709551616", {}}, Case{"18446744073709551615", 11}}) {
    SCOPED_TRACE(c.text);
    auto jump = goto_page_jump(c.text, 12);
    ASSERT_EQ(jump.has_value(), c.page.has_value());
    if (jump) {
      EXPECT_EQ(jump->page, *c.page);
      EXPECT_EQ(jump->within, 0);
    }
  }
  EXPECT_FALSE(goto_page_jump("1", 0));
}

TEST(ViewBar, ChoosingALayout) {
  ViewState v;
  v.zoom = ZoomMode::scale(1.5f);
  v.current_page = 3;
  choose_layout(v, PageLayout::Single);
  EXPECT_EQ(v.zoom, ZoomMode::scale(1.5f));
  ASSERT_TRUE(v.pending_jump);
  EXPECT_EQ(v.pending_jump->page, 3u);
  choose_layout(v, PageLayout::TwoPages);
  EXPECT_EQ(v.zoom.kind, ZoomMode::Kind::FitPage);
}

}  // namespace
}  // namespace norvane
