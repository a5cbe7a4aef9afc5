/*
 * Draws the sidebar for one frame, as page thumbnails or as the outline, and turns a click into a
 * pending jump for the page view. sidebar_panel picks the list from the stored preference, and the
 * list functions hand the clicked row back to it. Thumbnail geometry comes from functions that
 * draw nothing, so the scroll to the current page is known before the list opens and rows far from
 * view can be skipped. The page last followed and the last scroll place stay in the panel window's
 * ImGui storage, under keys holding the document's id.
 */
#include "view/sidebar.h"
#include "modes/pages/pages_ui.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_state.h"
#include "documents/tabs.h"
#include "ui/draw.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "view/view_tiles.h"

namespace norvane {

std::uint64_t sidebar_stored_tab(const Prefs& prefs) {
  const auto it = prefs.extra.find("sidebar.tab");
  if (it == prefs.extra.end()) return 0;
  const auto& v = it->second;
  // The unsigned read comes first, so a value above the signed 64-bit range is kept whole. A
  // stored -1 fails both tests and ends as 0, while a 2 is returned as it is and the callers,
  // which compare with 1, treat it as the thumbnails.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return 0;
}

bool sidebar_shows_outline(const Prefs& prefs, std::span<const OutlineItem> outline) {
  return !outline.empty() && sidebar_stored_tab(prefs) == 1;
}

// Scans to the end instead of stopping at the first later page, because outline targets need not
// be in page order. With targets 0, 5, 3 and current page 4 the answer is entry 2. When nothing
// qualifies the result is empty and no row is marked.
std::optional<std::size_t> outline_current_entry(std::span<const OutlineItem> outline, std::uint64_t current_page) {
  std::optional<std::size_t> current;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const OutlineItem& item = outline[i];
    if (item.has_page && item.page >= 0 && static_cast<std::uint64_t>(item.page) <= current_page) current = i;
  }
  return current;
}

// Stacks the rows from top to bottom, each one its thumbnail's height plus 32 for the margins and
// the page number. With 256 available the width is 200; two pages shown at 400 x 600 are then 300
// high, their rows start at 4 and 336, and the content is 672 high. An empty document gives 8.
ThumbLayout thumbnail_layout(std::span<const PageInfo> pages, float available_width) {
  ThumbLayout out;
  out.width = std::clamp(available_width - 56, 80.0f, 240.0f);
  out.heights.reserve(pages.size());
  out.row_tops.reserve(pages.size());
  float top = 4;
  for (const PageInfo& page : pages) {
    const PageSize shown = displayed_size(page);
    // The height keeps the displayed page's proportions; the floor of 1 keeps a page of zero width
    // from dividing by zero.
    const float h = out.width * shown.height / std::max(shown.width, 1.0f);
    out.heights.push_back(h);
    out.row_tops.push_back(top);
    top += h + 32;
  }
  out.content_height = top + 4;
  return out;
}

std::optional<float> thumbnail_follow_offset(const ThumbLayout& layout, std::uint64_t current_page,
                                             std::optional<std::pair<float, float>> offset_and_height) {
  // A current page past the list (the page count just dropped) waits for the next frame.
  if (current_page >= layout.heights.size()) return std::nullopt;
  // The row is measured from 4 above its top. For rows at 4 and 336 with heights of 300, page 1
  // spans 332 to 664, which passes the default range's end at 600, so the list scrolls to 292, 40
  // above the row. Page 0 spans 0 to 332 and causes no scroll.
  const float g = layout.row_tops[current_page] - 4;
  const float bottom = g + layout.heights[current_page] + 32;
  const auto [offset, height] = offset_and_height.value_or(std::pair{0.0f, 600.0f});
  if (g < offset || bottom > offset + height) return std::max(g - 40, 0.0f);
  return std::nullopt;
}

namespace {

// colours() fills these fields by position, so a reordered or added field needs the same change in
// both of its lists.
struct SidebarColours {
  Rgba current_bg, hovered_bg, title, number, shadow, hover_outline, accent, page_number;
};

SidebarColours colours(bool dark) {
  if (dark) {
    return {{30, 64, 59, 255}, {51, 51, 51, 255}, {243, 243, 243, 255}, {143, 143, 143, 255},
            {0, 0, 0, 72},     {90, 90, 90, 255}, {59, 179, 160, 255},  {197, 197, 197, 255}};
  }
  return {{217, 238, 234, 255}, {240, 240, 240, 255}, {27, 27, 27, 255},   {138, 138, 138, 255},
          {0, 0, 0, 24},        {189, 189, 189, 255}, {31, 138, 122, 255}, {92, 92, 92, 255}};
}
constexpr Rgba kPillFill{19, 105, 92, 255};

void sidebar_tab_row(AppState& app, std::uint64_t stored) {
  const float avail = ImGui::GetContentRegionAvail().x;
  // Centres a control taken to be 170 wide, with at least 8 on the left, and rounds to 1/32 of a
  // pixel: 260 available gives an indent of 45.
  const float indent = std::round(std::max((avail - 170) / 2, 8.0f) * 32) / 32;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
  if (auto picked = segmented_control({"Pages", "Outline"}, stored == 1 ? 1 : 0, 30)) {
    app.shared.prefs.extra["sidebar.tab"] = static_cast<std::uint64_t>(*picked);
  }
}

// Draws each entry as an invisible button 40 high with its own painting on top. An entry without a
// page still lights up under the pointer, but it shows no number and a click on it is ignored, so
// `clicked` names an entry that has a target.
void sidebar_outline_rows(AppState& app, const Doc& doc, const SidebarColours& c, std::optional<std::size_t>& clicked) {
  const auto current = outline_current_entry(doc.file.info.outline, doc.view.current_page);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImFont* bold = family_font(FontFamily::Semibold, 13);
  ImFont* regular = family_font(FontFamily::Proportional, 13);
  ImFont* small = family_font(FontFamily::Proportional, 12);
  ImGui::Dummy(v2(0, 4));
  const auto& outline = doc.file.info.outline;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const OutlineItem& item = outline[i];
    // The buttons share the label "##entry", so the index has to be pushed to tell them apart.
    ImGui::PushID(static_cast<int>(i));
    const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool pressed = ImGui::InvisibleButton("##entry", v2(w, 40));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 a = v2(at.x + 8, at.y + 2), b = v2(at.x + w - 8, at.y + 38);
    if (current == i)
      dl->AddRectFilled(a, b, col(c.current_bg), 6);
    else if (hovered)
      dl->AddRectFilled(a, b, col(c.hovered_bg), 6);
    ImFont* f = item.depth == 0 ? bold : regular;
    // Each level indents by 16, so depth 2 starts 44 from the row's left edge. The cap of 64
    // levels bounds the offset for a very deep outline.
    const float x = a.x + 12 + 16 * static_cast<float>(std::min<std::uint64_t>(item.depth, 64));
    // Titles are cut 36 before the row's right edge, which leaves room for the page number.
    const ImVec4 clip(a.x, a.y, b.x - 36, b.y);
    const float y = (a.y + b.y) / 2 - 13.0f / 2;
    dl->AddText(f, 13, v2(x, y), col(c.title), item.title.c_str(), item.title.c_str() + item.title.size(), 0, &clip);
    if (item.has_page) {
      const std::string number = std::to_string(item.page + 1);
      const ImVec2 size = small->CalcTextSizeA(12, 10000, 0, number.c_str());
      dl->AddText(small, 12, v2(b.x - 10 - size.x, (a.y + b.y) / 2 - size.y / 2), col(c.number), number.c_str());
      if (pressed) clicked = i;
    }
    ImGui::PopID();
  }
}

void sidebar_thumbnails(AppState& app, Doc& doc, const SidebarColours& c, std::optional<std::uint64_t>& clicked) {
  const auto& pages = doc.file.info.pages;
  const ThumbLayout layout = thumbnail_layout(pages, ImGui::GetContentRegionAvail().x);
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const std::uint64_t id = doc.file.id;
  // These keys are made before BeginChild because GetID depends on the current window; the values
  // written after EndChild must land in the same panel storage.
  const ImGuiID page_key = ImGui::GetID(fmt::format("thumbs-page{}", id).c_str());
  const ImGuiID off_key = ImGui::GetID(fmt::format("thumbs-off{}", id).c_str());
  const ImGuiID vis_key = ImGui::GetID(fmt::format("thumbs-off-h{}", id).c_str());
  const ImGuiID has_key = ImGui::GetID(fmt::format("thumbs-known{}", id).c_str());
  const bool known = memory->GetBool(has_key, false);
  const std::uint64_t current = doc.view.current_page;
  // The list follows the page just when it changes, so the user can scroll away from the current
  // row without being pulled back.
  const bool moved = !known || static_cast<std::uint64_t>(memory->GetInt(page_key, -1)) != current;
  memory->SetInt(page_key, static_cast<int>(current));
  memory->SetBool(has_key, true);
  if (moved) {
    std::optional<std::pair<float, float>> seen;
    // A negative height means the list has not been drawn yet for this document, and
    // thumbnail_follow_offset then falls back to its default range.
    if (memory->GetFloat(vis_key, -1) >= 0)
      seen = std::pair{memory->GetFloat(off_key, 0), memory->GetFloat(vis_key, 0)};
    // This has to come before BeginChild, as it applies to the next window opened; the -1 leaves
    // the horizontal scroll alone.
    if (auto to = thumbnail_follow_offset(layout, current, seen)) ImGui::SetNextWindowScroll(v2(-1, *to));
  }

  ImGui::BeginChild(fmt::format("thumbs{}", id).c_str(), v2(0, 0), false);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float scroll = ImGui::GetScrollY();
  const float visible = ImGui::GetWindowHeight();
  const float row_w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 origin = ImGui::GetCursorScreenPos();  // the content's top, scrolled
  ImFont* bold = family_font(FontFamily::Semibold, 12);
  ImFont* regular = family_font(FontFamily::Proportional, 12);
  const bool dark_pages = doc.view.dark_render;
  std::optional<std::pair<std::uint64_t, ThumbAction>> menu_choice;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const float top = layout.row_tops[i], h = layout.heights[i];
    // Rows more than 200 outside the view are skipped, which also keeps their previews from being
    // asked for. With a scroll of 1000 and a height of 600, rows ending before 800 or starting
    // after 1800 are left out. Positions come from the layout, so skipping moves nothing.
    if (top + h + 32 < scroll - 200 || top > scroll + visible + 200) continue;
    ImGui::SetCursorScreenPos(v2(origin.x, origin.y + top));
    const bool pressed = ImGui::InvisibleButton(fmt::format("thumb{}", i).c_str(), v2(row_w, h + 32));
    const bool hovered = ImGui::IsItemHovered();
    // Each row's menu under its own id; its choice is carried out after the list.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##thumb-menu");
    if (ImGui::IsPopupOpen("##thumb-menu")) ImGui::SetNextWindowSize(v2(240, 0));
    if (ImGui::BeginPopup("##thumb-menu")) {
      if (auto action = pages_thumbnail_menu(doc)) menu_choice = std::pair{static_cast<std::uint64_t>(i), *action};
      ImGui::EndPopup();
    }
    ImGui::PopID();
    const float left = origin.x + (row_w - layout.width) / 2, right = left + layout.width;
    const float ttop = origin.y + top + 6, tbottom = ttop + h;
    dl->AddRectFilled(v2(left - 1, ttop), v2(right + 1, tbottom + 2), col(c.shadow), 2);
    dl->AddRectFilled(v2(left, ttop), v2(right, tbottom), dark_pages ? IM_COL32(32, 32, 32, 255) : IM_COL32_WHITE);
    const auto cached = doc.view.preview_cache.find(i);
    // An outdated preview is still drawn until its replacement is stored; with none, the plain
    // page ground shows.
    if (cached != doc.view.preview_cache.end() && cached->second.texture) {
      dl->AddImage(cached->second.texture.id(), v2(left, ttop), v2(right, tbottom));
    }
    // Asked again on each frame the row is drawn, until the preview matches the edit version or
    // the render is marked as failed for it.
    if (!preview_is_current(doc.view, i, doc.file.version) && !render_failed(doc.view, i, doc.file.version)) {
      app.shared.render_queue_after.push_back(preview_request(id, i, doc.file.version, pages[i], dark_pages));
    }
    if (i == current) {
      dl->AddRect(v2(left - 4.5f, ttop - 4.5f), v2(right + 4.5f, tbottom + 4.5f), col(c.accent), 4, 0, 3);
    } else if (hovered) {
      dl->AddRect(v2(left - 2.5f, ttop - 2.5f), v2(right + 2.5f, tbottom + 2.5f), col(c.hover_outline), 3, 0, 1);
    }
    const std::string number = std::to_string(i + 1);
    const float cx = origin.x + row_w / 2, cy = tbottom + 14;
    if (i == current) {
      const ImVec2 size = bold->CalcTextSizeA(12, 10000, 0, number.c_str());
      const float pill = std::max(size.x + 14, 24.0f);
      dl->AddRectFilled(v2(cx - pill / 2, cy - 10), v2(cx + pill / 2, cy + 10), col(kPillFill), 10);
      dl->AddText(bold, 12, v2(cx - size.x / 2, cy - size.y / 2), IM_COL32_WHITE, number.c_str());
    } else {
      const ImVec2 size = regular->CalcTextSizeA(12, 10000, 0, number.c_str());
      dl->AddText(regular, 12, v2(cx - size.x / 2, cy - size.y / 2), col(c.page_number), number.c_str());
    }
    if (pressed) clicked = i;
  }
  // Ends the content at the full height even when the last rows were skipped; otherwise the scroll
  // range would shrink to the rows drawn.
  ImGui::SetCursorScreenPos(v2(origin.x, origin.y + layout.content_height));
  ImGui::Dummy(v2(1, 0));
  const float max_scroll = ImGui::GetScrollMaxY();
  ImGui::EndChild();
  // Kept in the panel's memory, beside the followed page.
  ImGuiStorage* panel = ImGui::GetStateStorage();
  panel->SetFloat(off_key, std::clamp(scroll, 0.0f, std::max(max_scroll, 0.0f)));
  panel->SetFloat(vis_key, visible);
  // Marks the clicked page as already followed, so when the jump makes it current the list need
  // not scroll under the pointer.
  if (clicked) panel->SetInt(page_key, static_cast<int>(*clicked));
  // Runs after the loop because the action gets the document to change, and `pages` is a reference
  // into it.
  if (menu_choice) pages_thumbnail_action(app, doc, menu_choice->first, menu_choice->second);
}

}  // namespace

void sidebar_panel(AppState& app) {
  // The panel's own width (not the room inside its padding): the shell opens the panel
  // at this width next frame, so it holds steady, and the settings keep what was shown.
  app.shared.prefs.sidebar_width = ImGui::GetWindowWidth();
  Doc* doc = app.active_doc();
  if (!doc) return;
  const bool dark = app.shared.gui ? app.shared.gui->dark() : false;
  const SidebarColours c = colours(dark);
  const std::uint64_t stored = sidebar_stored_tab(app.shared.prefs);
  const auto& outline = doc->file.info.outline;
  ImGui::Dummy(v2(0, 8));
  if (!outline.empty()) {
    sidebar_tab_row(app, stored);
    ImGui::Dummy(v2(0, 4));
  }
  // Reads the preference again after the tab row, so a click on a segment switches the list in the
  // same frame.
  if (sidebar_shows_outline(app.shared.prefs, outline)) {
    std::optional<std::size_t> clicked;
    // The document's id in the child's name gives each document its own scroll place.
    ImGui::BeginChild(fmt::format("outline{}", doc->file.id).c_str(), v2(0, 0), false);
    sidebar_outline_rows(app, *doc, c, clicked);
    ImGui::EndChild();
    if (clicked) doc->view.pending_jump = PageJump{static_cast<std::uint64_t>(outline[*clicked].page), 0};
  } else {
    std::optional<std::uint64_t> clicked;
    sidebar_thumbnails(app, *doc, c, clicked);
    if (clicked) doc->view.pending_jump = PageJump{*clicked, 0};
  }
}

}  // namespace norvane
