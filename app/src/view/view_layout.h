// Each frame's layout of the pages: the zoom resolved to pixels per point, the rows of
// the page layout, page jumps and zoom anchors applied, the scroll clamped, the slots
// made; and the wheel, page turning and pinch zoom that come before it.
#pragma once

#include <cstdint>
#include <span>

#include <imgui.h>

#include "pdf/doc.h"
#include "view/view.h"

namespace norvane {

// This frame's pointer and wheel as the layout reads them.
struct ViewInput {
  bool pointer_in_view = false;
  ImVec2 pointer{0, 0};
  float zoom_factor = 1;             // pinch or Ctrl+wheel, multiplicative
  float wheel_dx = 0, wheel_dy = 0;  // GUI pixels; positive moves the content down or right
};

// Layouts that pair pages side by side (Two Pages, Two Pages Continuous), and layouts
// that show one page or pair at a time (Single Page, Two Pages).
bool two_up_layout(PageLayout layout);
bool one_page_layout(PageLayout layout);
// The first page of the next and of the previous page or pair from the current page
// (pairs start at even pages); the previous stops at 0, the next is not limited.
std::uint64_t next_spread(const ViewState& view);
std::uint64_t previous_spread(const ViewState& view);

// Zoom gesture, wheel scrolling and page turning by overscroll.
void view_apply_input(ViewState& view, std::span<const PageInfo> pages, const ViewInput& input);

// The resolved zoom in GUI pixels per point (FitWidth, FitPage or Scale), clamped;
// does not apply the first-open rule.
float resolve_zoom(const ViewState& view, std::span<const PageInfo> pages, float view_w, float view_h);

// Steps 2 to 10 of the frame's layout: jump, zoom, rows, anchor, clamp, slots and the
// current page. `f` is the display's physical pixels per GUI pixel.
void view_layout(ViewState& view, std::span<const PageInfo> pages, const ViewRect& area, float f);

// Keeps the current page's top-left corner where it is in the view at the next layout,
// when the sizes of other pages change under it (pages whose size arrives late).
// Nothing changes while a jump or a zoom anchor is waiting.
void keep_current_page_in_place(ViewState& view);

// The place a reopened document should show to look as this view did in the last frame:
// a page and the fraction of it that a jump to it scrolls past. A jump shows a page's top
// 16 pixels below the view's top, so the page is the first laid out whose bottom lies
// more than that below the view's top, and the margin is counted in: a jump to the result
// lands where the view is (or, with the top in the gap above a page, shows that page from
// its top). Without such a page: the current page, from its top.
PageJump reading_place(const ViewState& view);

// Makes a place on a page visible (now, or through a pending jump when the page has no slot).
void scroll_rect_into_view(ViewState& view, std::span<const PageInfo> pages, std::uint64_t page, float x0, float y0,
                           float x1, float y1);

}  // namespace norvane
