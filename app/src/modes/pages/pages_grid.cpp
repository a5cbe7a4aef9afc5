/*
 * Draws the page cards from a layout computed once per frame, gathers what the user did in a
 * GridReports, and carries it out only after the scroll area is closed. pages_frame runs the
 * sequence: keep flags, selection pruning, layout, scroll target, drawing, then thumbnail requests
 * and actions. The shared state is PagesState: last_layout must be set before the scroll target
 * and the cards are worked out, and scroll_offset and viewport from one frame steer the next.
 * Because draw_card changes neither the pages nor the selection, the cards of a frame are drawn
 * from the same state.
 */
#include "modes/pages/pages_grid.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_state.h"
#include "modes/pages/grid_layout.h"
#include "modes/pages/page_ops.h"
#include "modes/pages/pages_drag.h"
#include "modes/pages/pages_ui.h"
#include "platform/os_cursor.h"
#include "ui/widgets.h"
#include "view/view_doc.h"
#include "view/view_frame.h"
#include "view/view_tiles.h"

namespace norvane {

namespace {

struct GridColours {
  Rgba background, accent, hover, number, shadow;
};
constexpr Rgba kPill{19, 105, 92, 255};

// The shadow's alpha is low in both themes (120 and 40), and draw_card halves it again through
// faded.
GridColours grid_colours(bool dark) {
  if (dark) return {{23, 23, 23, 255}, {59, 179, 160, 255}, {90, 90, 90, 255}, {197, 197, 197, 255}, {0, 0, 0, 120}};
  return {{232, 231, 230, 255}, {31, 138, 122, 255}, {189, 189, 189, 255}, {92, 92, 92, 255}, {0, 0, 0, 40}};
}

// A colour faded by f (straight alpha: the alpha carries the fade).
ImU32 faded(Rgba c, float f) {
  // Adding 0.5 rounds to nearest and the clamp keeps the cast in range: 255 at 0.35 gives 89.75,
  // stored as 89, and 255 at 1 gives 255.5, held to 255.
  c.a = static_cast<std::uint8_t>(std::clamp(static_cast<float>(c.a) * f + 0.5f, 0.0f, 255.0f));
  return to_imgui_u32(c);
}

ImVec2 add(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }

// The modifiers of a click: held now, or carried by the frame's newest button event.
ClickMods click_mods(const Gui* gui) {
  const ImGuiIO& io = ImGui::GetIO();
  ClickMods m{io.KeyCtrl, io.KeyShift};
  // The two sources are combined with "or", so Ctrl or Shift counts even if the key is already up
  // by the time the frame handles the click.
  if (gui && gui->input().button_mods) {
    m.ctrl = m.ctrl || gui->input().button_mods->ctrl;
    m.shift = m.shift || gui->input().button_mods->shift;
  }
  return m;
}

// What the cards of a frame have in common. It holds references and raw pointers, so it must not
// outlive the pages_grid call that builds it.
struct CardContext {
  const Doc& doc;
  const GridColours& colours;
  ImDrawList* list;
  ImVec2 origin;
  ImVec2 view_min, view_max;  // the visible rectangle on screen
  bool dark_pages;
  const Gui* gui;
  bool double_click = true;  // a double-click may open a page (the press before was no drag)
};

// Draws page p and adds its reports to `out`. The invisible button comes first because hover,
// press and context menu state are all read from it; the drawing then goes straight to the draw
// list.
void draw_card(const CardContext& c, std::uint64_t p, GridReports& out) {
  const Doc& doc = c.doc;
  const PagesState& s = doc.pages;
  const GridLayout& g = s.last_layout;
  const auto [cell_min, cell_max] = grid_cell(g, p);
  const auto [tmin0, tmax0] = grid_thumbnail(g, p);
  const ImVec2 cmin = add(cell_min, c.origin), cmax = add(cell_max, c.origin);
  const ImVec2 tmin = add(tmin0, c.origin), tmax = add(tmax0, c.origin);
  const ImVec2 label = add(grid_label_point(g, p), c.origin);

  // Each card's button is named "##card", so the page index on the ID stack is what tells them
  // apart. The PopID at the end must be reached on every path.
  ImGui::PushID(static_cast<int>(p));
  ImGui::SetCursorScreenPos(cmin);
  // The size is held to at least 1 because ImGui does not accept an invisible button of zero width
  // or height.
  const bool released =
      ImGui::InvisibleButton("##card", ImVec2(std::max(cmax.x - cmin.x, 1.0f), std::max(cmax.y - cmin.y, 1.0f)));
  const bool hovered = ImGui::IsItemHovered();
  const bool dragging = s.dragging.has_value();
  // The binary search relies on `dragging` being in ascending order; an unsorted list would leave
  // some dragged cards undimmed.
  const bool in_drag = dragging && std::binary_search(s.dragging->begin(), s.dragging->end(), p);
  const float o = in_drag ? 0.35f : 1.0f;
  const bool selected = s.selection.pages.count(p) != 0;

  ImDrawList* dl = c.list;
  dl->AddRectFilled(ImVec2(tmin.x - 1, tmin.y + 0.5f), ImVec2(tmax.x + 1, tmax.y + 2.5f),
                    faded(c.colours.shadow, 0.5f * o), 2);
  const Rgba page_colour = c.dark_pages ? Rgba{32, 32, 32, 255} : Rgba{255, 255, 255, 255};
  // The plain page goes under the thumbnail, so a card without a texture still shows as a blank
  // page in the right colour.
  dl->AddRectFilled(tmin, tmax, faded(page_colour, o));
  const std::uint64_t version = doc.file.version;
  const auto cached = doc.view.preview_cache.find(p);
  const bool has_entry = cached != doc.view.preview_cache.end() && cached->second.texture;
  // A texture is current only if both the document version and the dark setting match, so an edit
  // or a theme switch leads to a new request.
  const bool fresh =
      has_entry && cached->second.request.version == version && cached->second.request.dark == c.dark_pages;
  const Rgba tint{255, 255, 255, 255};
  if (fresh) {
    dl->AddImage(cached->second.texture.id(), tmin, tmax, ImVec2(0, 0), ImVec2(1, 1), faded(tint, o));
  } else {
    // An outdated texture stays as a placeholder only where preview_keep_flags allowed it;
    // otherwise an edit could show another page's picture here. The size test covers flags that
    // are shorter than the page list.
    if (has_entry && p < s.keep_preview.size() && s.keep_preview[p])
      dl->AddImage(cached->second.texture.id(), tmin, tmax, ImVec2(0, 0), ImVec2(1, 1), faded(tint, o));
    // A page whose rendering failed at this version is not asked for again, which would otherwise
    // happen on every frame. A new version gives it another try.
    if (!render_failed(doc.view, p, version)) {
      const bool visible =
          cmax.x >= c.view_min.x && cmin.x <= c.view_max.x && cmax.y >= c.view_min.y && cmin.y <= c.view_max.y;
      // Rows are built up to 200 points beyond the view, so a card can be drawn off screen; the
      // flag lets order_grid_requests put it behind the visible ones.
      out.requests.emplace_back(!visible,
                                preview_request(doc.file.id, p, version, doc.file.info.pages[p], c.dark_pages));
    }
  }
  if (selected) {
    dl->AddRect(ImVec2(tmin.x - 4, tmin.y - 4), ImVec2(tmax.x + 4, tmax.y + 4), to_imgui_u32(c.colours.accent), 6, 0,
                3);
  } else if (hovered && !dragging) {
    dl->AddRect(ImVec2(tmin.x - 3, tmin.y - 3), ImVec2(tmax.x + 3, tmax.y + 3), to_imgui_u32(c.colours.hover), 4, 0, 1);
  }
  const std::string number = std::to_string(p + 1);
  if (!selected) {
    const ImVec2 ts = text_size(FontFamily::Proportional, 13, number);
    paint_text(dl, FontFamily::Proportional, 13, ImVec2(label.x - ts.x / 2, label.y - ts.y / 2), c.colours.number,
               number);
  } else {
    const ImVec2 ts = text_size(FontFamily::Semibold, 13, number);
    // The pill has 8 points on either side of the number but is never narrower than 26: text 7
    // points wide gives 23, raised to 26, while text 24 wide gives 40.
    const float w = std::max(ts.x + 16, 26.0f);
    dl->AddRectFilled(ImVec2(label.x - w / 2, label.y - 11), ImVec2(label.x + w / 2, label.y + 11), to_imgui_u32(kPill),
                      11);
    paint_text(dl, FontFamily::Semibold, 13, ImVec2(label.x - ts.x / 2, label.y - ts.y / 2), Rgba{255, 255, 255, 255},
               number);
  }

  // Reports: a drag start, then a double-click or a click (a release that was no drag).
  // One drag start per press: a drag ended by Esc does not start again while the button
  // stays down.
  ImGuiStorage* memory = ImGui::GetStateStorage();
  // The ID is made inside this card's PushID, so each card has its own flag, kept between frames
  // in the window's storage.
  const ImGuiID reported = ImGui::GetID("##drag-reported");
  if (ImGui::IsItemActivated()) memory->SetBool(reported, false);
  if (!dragging && ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left) &&
      !memory->GetBool(reported, false)) {
    out.drag_start = p;
    memory->SetBool(reported, true);
  }
  if (hovered && c.double_click && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
    out.opened = p;
  else if (released && !dragging && !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left))
    out.click = std::pair{p, click_mods(c.gui)};

  if (!dragging) {
    if (ImGui::BeginPopupContextItem("##card-menu")) {
      // The count matches what Delete would remove: the whole selection if this card is in it,
      // else this page. With 5 pages all selected it is 5, and with a one-page document it is 1;
      // both disable Delete.
      const std::uint64_t removes = selected ? s.selection.pages.size() : 1;
      if (auto chosen = page_context_menu(removes >= doc.file.page_count())) out.menu_choice = std::pair{p, *chosen};
      ImGui::EndPopup();
    }
  }
  ImGui::PopID();
}

// The grid's body inside the scroll area.
void pages_grid(AppState& app, Doc& doc, bool dark_pages, const GridColours& colours, GridReports& out) {
  PagesState& s = doc.pages;
  const GridLayout& g = s.last_layout;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The cursor's screen position already includes the scrolling, so adding this origin to a grid
  // coordinate gives the place on screen.
  s.grid_origin = origin;
  const float width = ImGui::GetContentRegionAvail().x;
  const float top = ImGui::GetScrollY();
  const ImVec2 wpos = ImGui::GetWindowPos(), wsize = ImGui::GetWindowSize();
  const float bottom = top + wsize.y;
  // A drag and a press soon after at the spot it began are not a double-click.
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Left))
    s.last_press_dragged = ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left);
  CardContext c{doc,        colours,        ImGui::GetWindowDrawList(), origin, wpos, add(wpos, wsize),
                dark_pages, app.shared.gui, !s.last_press_dragged};
  const auto [first, end] = grid_rows_to_build(g, top, bottom);
  for (std::size_t r = first; r < end; ++r) {
    // The last row may be short: with 7 pages in 3 columns, row 2 runs from 6 to min(9, 7), which
    // is page index 6 alone.
    const std::uint64_t from = r * g.columns, to = std::min<std::uint64_t>(from + g.columns, g.page_count);
    for (std::uint64_t p = from; p < to; ++p) draw_card(c, p, out);
    out.cards += to - from;
  }
  // Drawn after the cards on the same list, so the marker lies over them.
  draw_drop_marker(c.list, s, widgets_dark());
  // Only the rows near the view submit items, so one dummy of the full height, placed at the
  // origin, gives the scroll area its real extent.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(std::max(width, 1.0f), g.total_height));
}

// A choice made on a selected card applies to the whole selection, and on any other card to that
// page alone, leaving the selection out of it. With pages 1 and 2 selected, Delete on 2 removes
// both, but on 4 only 4. Inserting a blank page goes by q in either case.
void carry_out_menu_choice(AppState& app, Doc& doc, std::uint64_t q, PageMenuAction action) {
  std::vector<std::uint64_t> pages{q};
  if (doc.pages.selection.pages.count(q)) pages = pages_selection_list(pages_sel(doc));
  switch (action) {
    case PageMenuAction::RotateLeft:
    case PageMenuAction::RotateRight:
      pages_rotate(app.shared, doc, pages, action == PageMenuAction::RotateLeft ? -90 : 90, status_on_failure<Done>());
      break;
    case PageMenuAction::InsertBlankAfter:
      pages_insert_blank(app.shared, doc, q, status_on_failure<std::uint64_t>());
      break;
    case PageMenuAction::Extract: pages_extract_dialog(app, doc, pages); break;
    case PageMenuAction::Delete: pages_delete_selected(app.shared, doc, pages); break;
  }
}

}  // namespace

// Three cases. With first_changed set, only pages before it can stay: a change from index 2 on
// keeps 0 and 1 if their boxes match. Without it, a zero boxes_version means no boxes are
// remembered yet and all pages stay. Otherwise a differing page count keeps none, since the
// indices may have shifted, and an equal count compares box by box.
void preview_keep_flags(PagesState& s, std::vector<PageBoxEntry> boxes, std::uint64_t version) {
  const std::optional<std::uint64_t> f = s.first_changed;
  // Used up here, so that the mark of one operation does not limit a later, unrelated change.
  s.first_changed.reset();
  const std::size_t n = boxes.size();
  std::vector<bool> keep(n, false);
  const auto same = [&](std::size_t i) { return i < s.prev_page_boxes.size() && s.prev_page_boxes[i] == boxes[i]; };
  for (std::size_t i = 0; i < n; ++i) {
    if (f)
      keep[i] = s.boxes_version == 0 ? i < *f : i < *f && same(i);
    else if (s.boxes_version == 0)
      keep[i] = true;
    else
      keep[i] = n == s.prev_page_boxes.size() && same(i);
  }
  // The old boxes are replaced only now, because `same` reads them during the loop. Storing the
  // version stops pages_frame from calling again until the next change.
  s.keep_preview = std::move(keep);
  s.prev_page_boxes = std::move(boxes);
  s.boxes_version = version;
}

// A page within range takes precedence and returns before scroll_request is read, which then stays
// pending for a later call. A page out of range is dropped and the pending offset is used.
std::optional<float> grid_scroll_target(PagesState& s, const GridLayout& g) {
  const std::optional<std::uint64_t> page = s.scroll_to_page;
  s.scroll_to_page.reset();
  if (page && *page < g.page_count) {
    const std::uint64_t row = *page / std::max<std::uint64_t>(g.columns, 1);
    if (row < g.rows.size()) {
      const auto [top, height] = g.rows[row];
      // Scrolls only if the row is not wholly in view, judged by the last frame's offset and
      // height. A row at 400 of height 250 in a 600-point view at offset 0 ends at 650, so the
      // target is 400 less the margin. A height of 0 means no view is known yet, so it scrolls.
      if (top < s.scroll_offset || s.viewport_height <= 0 || top + height > s.scroll_offset + s.viewport_height)
        return std::max(top - kGridMargin, 0.0f);
    }
    return std::nullopt;
  }
  const std::optional<float> v = s.scroll_request;
  s.scroll_request.reset();
  if (v) return std::max(*v, 0.0f);
  return std::nullopt;
}

// Two binary searches, which need the rows ordered from top to bottom. For a view from 1000 to
// 1600, rows ending above 800 are skipped and the range stops at the first row starting below
// 1800. No rows gives {0, 0}.
std::pair<std::size_t, std::size_t> grid_rows_to_build(const GridLayout& g, float top, float bottom) {
  const auto& rows = g.rows;
  const auto first =
      std::partition_point(rows.begin(), rows.end(), [&](const auto& r) { return r.first + r.second < top - 200; });
  const auto end = std::partition_point(first, rows.end(), [&](const auto& r) { return r.first <= bottom + 200; });
  return {static_cast<std::size_t>(first - rows.begin()), static_cast<std::size_t>(end - rows.begin())};
}

std::vector<std::pair<float, float>> grid_page_sizes(std::span<const PageInfo> pages) {
  std::vector<std::pair<float, float>> sizes;
  sizes.reserve(pages.size());
  for (const PageInfo& p : pages) {
    const float w = p.x1 - p.x0, h = p.y1 - p.y0;
    // True for 90 and 270 alike. The result keeps one entry per page in page order, since the
    // layout addresses pages by index.
    if (p.rotation % 180 == 90)
      sizes.emplace_back(h, w);
    else
      sizes.emplace_back(w, h);
  }
  return sizes;
}

std::optional<PageMenuAction> page_context_menu(bool deletes_every_page) {
  std::optional<PageMenuAction> chosen;
  // An empty item 250 points wide sets the least width of the popup.
  ImGui::Dummy(ImVec2(250, 0));
  if (menu_item("\xEE\x9E\xAD", "Rotate Left   Ctrl+L", true).clicked) chosen = PageMenuAction::RotateLeft;
  if (menu_item("\xEE\x9E\xAD", "Rotate Right   Ctrl+R", true).clicked) chosen = PageMenuAction::RotateRight;
  if (menu_item("\xEE\x9C\x90", "Insert Blank Page After", true).clicked) chosen = PageMenuAction::InsertBlankAfter;
  if (menu_item("\xEE\xA3\x88", "Extract…", true).clicked) chosen = PageMenuAction::Extract;
  menu_separator();
  if (menu_item("\xEE\x9D\x8D", "Delete", !deletes_every_page).clicked) chosen = PageMenuAction::Delete;
  return chosen;
}

std::vector<RenderRequest> order_grid_requests(std::vector<std::pair<bool, RenderRequest>> reported,
                                               std::vector<RenderRequest> after) {
  // A stable partition keeps grid order inside both groups: off-screen A, visible B, off-screen C
  // become B, A, C.
  std::stable_partition(reported.begin(), reported.end(), [](const auto& r) { return !r.first; });
  std::vector<RenderRequest> out;
  out.reserve(reported.size() + after.size());
  for (auto& [off, r] : reported) out.push_back(r);
  for (RenderRequest& r : after) out.push_back(r);
  return out;
}

void pages_frame(AppState& app, Doc& doc) {
  PagesState& s = doc.pages;
  Gui* gui = app.shared.gui;
  const bool dark = gui ? gui->dark() : widgets_dark();
  const GridColours colours = grid_colours(dark);
  // 1. The grid's ground over the whole area.
  const ImVec2 area_min = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::GetWindowDrawList()->AddRectFilled(ImGui::GetWindowPos(), add(ImGui::GetWindowPos(), ImGui::GetWindowSize()),
                                            to_imgui_u32(colours.background));
  // 2. Dark pages follow the page view's rule.
  const bool dark_pages = app.shared.prefs.dark_pages && dark;
  // Stored in the view as well as passed to the cards, so both go by the same setting.
  doc.view.dark_render = dark_pages;
  // 3. Which older thumbnails may stay while the new ones render.
  const auto& infos = doc.file.info.pages;
  if (doc.file.version != s.boxes_version) {
    std::vector<PageBoxEntry> boxes;
    boxes.reserve(infos.size());
    for (const PageInfo& p : infos) boxes.push_back(PageBoxEntry{{p.x0, p.y0, p.x1, p.y1}, p.rotation});
    preview_keep_flags(s, std::move(boxes), doc.file.version);
  }
  // 4. The selection on entry, pruned to the pages there are.
  pages_enter_frame(pages_sel(doc));
  // 5-7. The layout.
  const float size = thumbnail_size(app.shared.prefs, s.thumb_size);
  const auto sizes = grid_page_sizes(infos);
  s.last_layout = grid_layout(sizes, avail.x - 14, size);
  // 8. The scroll area, one per document.
  if (auto to = grid_scroll_target(s, s.last_layout)) ImGui::SetNextWindowScroll(ImVec2(-1, *to));
  GridReports out;
  ImGui::SetCursorScreenPos(area_min);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  // ImGui keeps the scroll position by window name, so the document's id in the name gives each
  // document its own.
  const std::string id = fmt::format("pages-grid{}", doc.file.id);
  if (ImGui::BeginChild(id.c_str(), ImVec2(std::max(avail.x, 1.0f), std::max(avail.y, 1.0f)), false)) {
    pages_grid(app, doc, dark_pages, colours, out);
  }
  // 9. What the area showed.
  s.scroll_offset = std::max(ImGui::GetScrollY(), 0.0f);
  // These calls refer to the current window, so they must stay before EndChild to measure the
  // scroll area and not the window around it.
  const ImVec2 wpos = ImGui::GetWindowPos(), wsize = ImGui::GetWindowSize();
  s.viewport_height = wsize.y;
  s.viewport = std::pair{wpos, add(wpos, wsize)};
  // ImGui requires EndChild even when BeginChild returned false, so it stands outside the
  // condition.
  ImGui::EndChild();
  ImGui::PopStyleColor();
  // 10. Thumbnails: visible cards first, before what else this frame wants.
  std::vector<RenderRequest> wanted = order_grid_requests(std::move(out.requests), std::move(app.shared.render_queue));
  app.shared.render_queue = std::move(wanted);
  if (!app.shared.render_queue.empty()) trim_page_cache(doc.view, app.shared.render_queue.front().page, out.cards);
  // 11. A card menu's choice.
  if (out.menu_choice) carry_out_menu_choice(app, doc, out.menu_choice->first, out.menu_choice->second);
  // 12. A double-click opens the page in View mode.
  if (out.opened) {
    // Opening ends the frame's work here: a click or drag start reported alongside it is not
    // carried out.
    pages_select_only(pages_sel(doc), *out.opened);
    if (doc.mode != Mode::View) set_mode(app.shared, view_doc_ref(doc), Mode::View);
    return;
  }
  // 13. A click changes the selection.
  if (out.click) pages_select_click(pages_sel(doc), out.click->first, out.click->second);
  // 14. Dragging pages, files from outside, the ghost.
  if (out.drag_start) pages_drag_start(pages_sel(doc), *out.drag_start);
  // Tested after the drag start above, so a drag that begins in this frame takes its first step at
  // once.
  if (s.dragging) {
    const ImGuiIO& io = ImGui::GetIO();
    std::optional<ImVec2> pointer;
    if (ImGui::IsMousePosValid(&io.MousePos)) pointer = io.MousePos;
    bool repaint = false;
    auto move = pages_drag_step(s, pointer, io.MouseDown[ImGuiMouseButton_Left], repaint);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (repaint && gui) gui->request_repaint();
    if (move) pages_move(app.shared, doc, std::move(move->pages), move->gap, status_on_failure<bool>());
  }
  // A fresh test and not an "else", since the step above may have ended the drag. It runs with a
  // count of 0 too, which tells pages_files_hover that no files are over the window.
  if (!s.dragging) {
    const std::size_t hovering = app.files_hovering ? 1 : 0;
    std::optional<ImVec2> pointer = gui ? pointer_from_os_cursor(gui->zoom()) : std::nullopt;
    const ImGuiIO& io = ImGui::GetIO();
    if (!pointer && ImGui::IsMousePosValid(&io.MousePos)) pointer = io.MousePos;
    pages_files_hover(s, hovering, pointer);
    // Asks for about 20 frames a second while files hover, so the gap keeps up with the pointer
    // even if no other input wakes the window.
    if (hovering && gui) gui->request_repaint_after(0.05);
  }
  if (s.dragging) draw_drag_ghost(doc, dark);
}

}  // namespace norvane
