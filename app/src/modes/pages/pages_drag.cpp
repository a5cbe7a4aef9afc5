/*
 * Keeps the state of a drag over the page grid and draws it. pages_drag_start stores the dragged
 * pages, pages_drag_step then follows the pointer until the button is up and returns the move for
 * its caller to carry out. Files dragged in from outside go through pages_files_hover and
 * pages_drop_files, which share drop_gap with page drags. The two draw functions only read this
 * state: the marker needs drop_gap, the ghost needs the dragged pages and a pointer.
 */
#include "modes/pages/pages_drag.h"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "app/app_state.h"
#include "modes/pages/grid_layout.h"
#include "modes/pages/page_ops.h"
#include "platform/os_cursor.h"
#include "ui/widgets.h"

namespace norvane {

namespace {

constexpr Rgba kBadge{19, 105, 92, 255};

Rgba accent(bool dark) { return dark ? Rgba{59, 179, 160, 255} : Rgba{31, 138, 122, 255}; }

bool inside(const std::pair<ImVec2, ImVec2>& r, ImVec2 p) {
  return p.x >= r.first.x && p.x <= r.second.x && p.y >= r.first.y && p.y <= r.second.y;
}

// Pointers are in screen coordinates and the layout starts at the grid's corner, so the origin is
// taken off first.
std::uint64_t gap_at(const PagesState& s, ImVec2 p) {
  return grid_drop_index(s.last_layout, p.x - s.grid_origin.x, p.y - s.grid_origin.y);
}

}  // namespace

void pages_drag_start(PagesSelRef doc, std::uint64_t page) {
  PagesState& s = doc.pages;
  // Dragging a page outside the selection selects it alone first; dragging a selected page takes
  // the whole selection along.
  if (!s.selection.pages.count(page)) pages_select_only(doc, page);
  s.dragging = std::vector<std::uint64_t>(s.selection.pages.begin(), s.selection.pages.end());
  // Forgetting the last pointer keeps the ghost hidden until the first step of this drag supplies
  // a new one.
  s.drag_pointer.reset();
}

std::optional<float> drag_scroll_step(float y, const std::optional<std::pair<ImVec2, ImVec2>>& viewport) {
  if (!viewport) return std::nullopt;
  // The 40 points at the top and bottom of the viewport are scroll zones, and the speed grows with
  // the depth into them. With the bottom at 600 the zone starts at 560: y = 575 gives 15 / 3 = 5,
  // y = 561 is raised to 2, and from y = 620 on it stays at 20.
  const float upper = viewport->first.y + 40, lower = viewport->second.y - 40;
  if (y > lower) return std::clamp((y - lower) / 3, 2.0f, 20.0f);
  if (y < upper) return -std::clamp((upper - y) / 3, 2.0f, 20.0f);
  return std::nullopt;
}

std::optional<PageDragMove> pages_drag_step(PagesState& s, std::optional<ImVec2> pointer, bool button_down,
                                            bool& repaint) {
  if (!s.dragging) return std::nullopt;
  if (pointer) {
    s.drag_pointer = *pointer;
    const std::uint64_t gap = gap_at(s, *pointer);
    s.drop_gap = gap;
    if (button_down) {
      if (auto step = drag_scroll_step(pointer->y, s.viewport)) {
        s.scroll_request = s.scroll_offset + *step;
        // A pointer held still in the zone brings no new input, so the next frame has to be asked
        // for to keep the scroll going.
        repaint = true;
      }
      return std::nullopt;
    }
    PageDragMove move{std::move(*s.dragging), gap};
    // Moving the list out leaves the optional set, so only this reset ends the drag; without it
    // the next step would return a second move with no pages.
    s.dragging.reset();
    s.drop_gap.reset();
    return move;
  }
  if (button_down) return std::nullopt;
  // The button came up with no known pointer, so the last gap shown counts. If there was none, the
  // drag ends without a move.
  const std::optional<std::uint64_t> gap = s.drop_gap;
  s.drop_gap.reset();
  std::vector<std::uint64_t> pages = std::move(*s.dragging);
  s.dragging.reset();
  if (!gap) return std::nullopt;
  return PageDragMove{std::move(pages), *gap};
}

void pages_files_hover(PagesState& s, std::size_t hovering, std::optional<ImVec2> pointer) {
  if (hovering > 0) {
    if (pointer) {
      if (s.viewport && inside(*s.viewport, *pointer))
        s.drop_gap = gap_at(s, *pointer);
      else
        s.drop_gap.reset();
    }
  } else if (s.files_hovered) {
    // Cleared only when files were hovering at the last call; otherwise this would wipe the gap of
    // a page drag in progress.
    s.drop_gap.reset();
  }
  s.files_hovered = hovering > 0;
}

std::uint64_t files_drop_gap(const PagesState& s, std::optional<ImVec2> os_pointer, std::optional<ImVec2> pointer,
                             std::uint64_t page_count) {
  std::optional<ImVec2> at;
  if (s.viewport) {
    if (os_pointer && inside(*s.viewport, *os_pointer))
      at = os_pointer;
    else if (pointer && inside(*s.viewport, *pointer))
      at = pointer;
  }
  // The gap comes from the first source that has one: the system's pointer inside the viewport,
  // the window's pointer inside it, the marker last shown, and at last the end of the document.
  std::uint64_t gap = page_count;
  if (at)
    gap = gap_at(s, *at);
  else if (s.drop_gap)
    gap = *s.drop_gap;
  // The layout may still describe more pages than the document now has, so the gap is capped at
  // the count.
  return std::min(gap, page_count);
}

void pages_drop_files(AppState& app, Doc& doc, std::vector<std::filesystem::path> paths) {
  // Under automation only the window's own pointer counts, never the system's cursor.
  const std::optional<ImVec2> os =
      app.shared.automation_on ? std::nullopt
                               : (app.shared.gui ? pointer_from_os_cursor(app.shared.gui->zoom()) : std::nullopt);
  std::optional<ImVec2> pointer;
  // GetIO needs a current ImGui context, and ImGui marks an absent mouse with an invalid position
  // that must not be taken for a real one.
  if (ImGui::GetCurrentContext() && ImGui::IsMousePosValid(&ImGui::GetIO().MousePos)) pointer = ImGui::GetIO().MousePos;
  const std::uint64_t gap = files_drop_gap(doc.pages, os, pointer, doc.file.page_count());
  doc.pages.drop_gap.reset();
  pages_insert_files(app.shared, doc, std::move(paths), gap, status_either());
}

std::pair<ImVec2, ImVec2> ghost_rect(ImVec2 pointer, float w, float h) {
  // The longer side shrinks to 90 points and small thumbnails aren't enlarged: 180 by 240 is
  // scaled by 0.375 to 67.5 by 90. The tiny lower bound avoids dividing by zero for an empty size.
  const float s = std::min(90 / std::max(std::max(w, h), 1e-6f), 1.0f);
  const ImVec2 min(pointer.x + 12, pointer.y + 12);
  return {min, ImVec2(min.x + w * s, min.y + h * s)};
}

void draw_drop_marker(ImDrawList* list, const PagesState& s, bool dark) {
  if (!s.drop_gap || s.last_layout.page_count == 0) return;
  const auto [a, b] = grid_drop_marker(s.last_layout, std::min(*s.drop_gap, s.last_layout.page_count));
  const ImVec2 o = s.grid_origin;
  list->AddRectFilled(ImVec2(a.x + o.x, a.y + o.y), ImVec2(b.x + o.x, b.y + o.y), to_imgui_u32(accent(dark)), 2);
}

void draw_drag_ghost(const Doc& doc, bool dark) {
  const PagesState& s = doc.pages;
  if (!s.dragging || s.dragging->empty() || !s.drag_pointer) return;
  const std::uint64_t first = s.dragging->front();
  // The layout may have changed since the drag began, so the page may have no thumbnail size any
  // more.
  if (first >= s.last_layout.thumb_sizes.size()) return;
  const auto [w, h] = s.last_layout.thumb_sizes[first];
  const auto [g0, g1] = ghost_rect(*s.drag_pointer, w, h);
  const std::size_t n = s.dragging->size();
  const bool dark_pages = doc.view.dark_render;
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  const ImU32 acc = to_imgui_u32(accent(dark));
  // The second sheet hints at more pages and is painted first, so that the front sheet covers it.
  if (n >= 2) {
    const ImVec2 b0(g0.x + 6, g0.y - 6), b1(g1.x + 6, g1.y - 6);
    dl->AddRectFilled(b0, b1, dark_pages ? IM_COL32(48, 48, 48, 255) : IM_COL32(244, 244, 244, 255), 2);
    dl->AddRect(b0, b1, acc, 2, 0, 1.5f);
  }
  dl->AddRectFilled(ImVec2(g0.x - 2, g0.y + 1), ImVec2(g1.x + 2, g1.y + 5), IM_COL32(0, 0, 0, dark ? 90 : 28), 4);
  dl->AddRectFilled(g0, g1, dark_pages ? IM_COL32(32, 32, 32, 255) : IM_COL32_WHITE, 2);
  const auto cached = doc.view.preview_cache.find(first);
  // Without a preview in the cache the plain sheet painted above stands for the page.
  if (cached != doc.view.preview_cache.end() && cached->second.texture)
    dl->AddImage(cached->second.texture.id(), g0, g1, ImVec2(0, 0), ImVec2(1, 1), IM_COL32(255, 255, 255, 230));
  dl->AddRect(g0, g1, acc, 2, 0, 2);
  if (n >= 2) {
    const std::string count = std::to_string(n);
    const ImVec2 ts = text_size(FontFamily::Semibold, 12, count);
    // The minimum width equals the badge's height of 22, so with a corner radius of 11 a short
    // count sits in a circle and a longer one in a pill.
    const float pw = std::max(ts.x + 12, 22.0f);
    const ImVec2 c(g1.x, g0.y);
    dl->AddRectFilled(ImVec2(c.x - pw / 2, c.y - 11), ImVec2(c.x + pw / 2, c.y + 11), to_imgui_u32(kBadge), 11);
    paint_text(dl, FontFamily::Semibold, 12, ImVec2(c.x - ts.x / 2, c.y - ts.y / 2), Rgba{255, 255, 255, 255}, count);
  }
}

}  // namespace norvane
