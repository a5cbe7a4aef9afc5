#include "documents/top_bar.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/app_state.h"
#include "base/text.h"
#include "documents/dispatch.h"
#include "documents/menu.h"
#include "documents/opening.h"
#include "export/export_panel.h"
#include "ui/frame_keys.h"
#include "ui/layout_boxes.h"
#include "ui/widgets.h"
#include "view/view_doc.h"
#include "view/view_search.h"

namespace norvane {

namespace {

struct BarColours {
  Rgba bar, text, secondary, hint, hover, pressed;
};
BarColours bar_colours(bool dark) {
  if (dark)
    return {rgb(0x20, 0x20, 0x20), rgb(0xF3, 0xF3, 0xF3), rgb(0xC5, 0xC5, 0xC5),
            rgb(0x8F, 0x8F, 0x8F), rgb(0x33, 0x33, 0x33), rgb(0x3C, 0x3C, 0x3C)};
  return {rgb(0xF9, 0xF9, 0xF9), rgb(0x1B, 0x1B, 0x1B), rgb(0x5C, 0x5C, 0x5C),
          rgb(0x8A, 0x8A, 0x8A), rgb(0xF0, 0xF0, 0xF0), rgb(0xE6, 0xE6, 0xE6)};
}

const char* const kModeLabels[] = {"View", "Annotate", "Fill & Sign", "Edit", "Pages"};

}  // namespace

std::string icon_text(std::uint32_t code_point) {
  std::string s;
  append_utf8(s, code_point);
  return s;
}

std::string top_bar_details(const DocFile& file) {
  std::size_t n = file.page_count();
  std::string text = n == 1 ? std::string("1 page") : fmt::format("{} pages", n);
  if (file.password) text += " · Protected";
  if (file.modified) text += " · Edited";
  return text;
}

float search_field_width(float bar_width, float room, bool focused) {
  float w = bar_width >= 1500 ? 280.0f : 240.0f;
  if (focused) w = std::min(std::max(w, 0.3f * bar_width), 380.0f);
  return std::min(w, std::max(room - 70, 120.0f) - 8);
}

TopBarRow top_bar_row(float left, float right, float title_x, float labels_w) {
  // The room right of the switcher that the narrowest search field (112), its 26-point
  // gap to the switcher, and the Export button with its gaps and inset (52) take.
  constexpr float kRightGroup = 190;
  constexpr float kSegments = 5;
  TopBarRow row;
  const auto width = [&](float pad) { return labels_w + kSegments * pad + 4; };
  row.switcher_w = width(row.segment_pad);
  row.switcher_x = std::round(left + (right - left - row.switcher_w) / 2);
  const float most_right = right - kRightGroup;
  if (row.switcher_x + row.switcher_w > most_right) {
    row.switcher_x = std::max(title_x, std::floor(most_right - row.switcher_w));
    if (row.switcher_x + row.switcher_w > most_right) {
      row.segment_pad = std::max(12.0f, std::floor((most_right - row.switcher_x - labels_w - 4) / kSegments));
      row.switcher_w = width(row.segment_pad);
    }
  }
  return row;
}

TabRun tab_strip_run(float width, std::size_t tabs, std::size_t active, std::size_t first) {
  // 6 points before the first tab, 2 after each, the Open… button, and room on the right
  // for the toolkit's clipping margin (4 points).
  constexpr float kLead = 6, kGap = 2, kOpen = 44, kTail = 6, kWidest = 200, kNarrowest = 100;
  TabRun run;
  if (tabs == 0) return run;
  const float room = std::max(0.0f, width - kLead - kOpen - kTail);
  const auto fitting = static_cast<std::size_t>(room / (kNarrowest + kGap));
  run.count = std::clamp<std::size_t>(fitting, 1, tabs);
  run.tab_w = std::clamp(std::floor(room / static_cast<float>(run.count) - kGap), 0.0f, kWidest);
  active = std::min(active, tabs - 1);
  run.first = std::min(first, tabs - run.count);
  if (active < run.first) run.first = active;
  if (active >= run.first + run.count) run.first = active + 1 - run.count;
  return run;
}

void tab_strip(AppState& app) {
  const BarColours c = bar_colours(widgets_dark());
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetWindowPos();
  ImGui::SetCursorScreenPos(ImVec2(origin.x + 6, origin.y + 1));
  std::optional<std::size_t> to_close;
  const std::size_t n = app.tabs.size();
  const std::string close_glyph = icon_text(0xE711);
  // Which tabs fit, kept from frame to frame in the toolkit's memory of the strip so that
  // the run moves only when the active tab would leave it.
  ImGuiStorage* kept = ImGui::GetStateStorage();
  const ImGuiID first_key = ImGui::GetID("##first-tab");
  const TabRun run = tab_strip_run(ImGui::GetWindowWidth(), n, app.active_tab,
                                   static_cast<std::size_t>(std::max(0, kept->GetInt(first_key, 0))));
  kept->SetInt(first_key, static_cast<int>(run.first));
  const float tab_w = run.tab_w;
  for (std::size_t i = run.first; i < run.first + run.count; ++i) {
    ImGui::PushID(static_cast<int>(i));
    const Doc* doc = tab_doc(app.tabs[i]);
    bool modified = doc && doc->file.modified;
    std::string caption = fmt::format("{}{}", modified ? "• " : "", tab_title(app.tabs[i]));
    ImVec2 p0 = ImGui::GetCursorScreenPos();
    ImVec2 p1(p0.x + tab_w, p0.y + 34);
    // The close button first: the tab added after it over the same spot cannot take the
    // pointer (nor the press) from it, so a click on it never activates the tab.
    float cy = (p0.y + 4 + p1.y) / 2;
    ImVec2 x0(p1.x - 18 - 16, cy - 15), x1(p1.x - 18 + 16, cy + 15);
    ImGui::SetCursorScreenPos(x0);
    bool close_clicked = ImGui::InvisibleButton("##tab-close", ImVec2(32, 30));
    bool close_hovered = ImGui::IsItemHovered();
    ImGui::SetCursorScreenPos(p0);
    bool tab_clicked = ImGui::InvisibleButton("##tab", ImVec2(tab_w, 34));
    bool tab_hovered = ImGui::IsItemHovered();
    if (i == app.active_tab) {
      list->AddRectFilled(ImVec2(p0.x, p0.y + 4), p1, to_imgui_u32(c.bar), 6, ImDrawFlags_RoundCornersTop);
    } else if (tab_hovered || close_hovered) {
      list->AddRectFilled(ImVec2(p0.x + 2, p0.y + 6), ImVec2(p1.x - 2, p1.y - 2), to_imgui_u32(c.hover), 6);
    }
    if (!caption.empty()) {
      ImVec2 ts = text_size(FontFamily::Proportional, 13, caption);
      ImVec4 clip(p0.x + 12, p0.y + 4, p1.x - 36, p1.y);
      paint_text(list, FontFamily::Proportional, 13, ImVec2(p0.x + 12, cy - ts.y / 2),
                 i == app.active_tab ? c.text : c.secondary, caption, &clip);
    }
    if (close_hovered)
      list->AddRectFilled(ImVec2(x0.x + 4, x0.y + 4), ImVec2(x1.x - 4, x1.y - 4), to_imgui_u32(c.pressed), 4);
    ImVec2 gs = text_size(FontFamily::Icons, 10, close_glyph);
    paint_text(list, FontFamily::Icons, 10, ImVec2((x0.x + x1.x) / 2 - gs.x / 2, cy - gs.y / 2), c.secondary,
               close_glyph);
    if (close_clicked)
      to_close = i;
    else if (tab_clicked)
      app.active_tab = i;
    note_layout_box(fmt::format("tab {}", i), p0, p1);
    note_layout_box(fmt::format("tab-close {}", i), x0, x1);
    ImGui::SetCursorScreenPos(ImVec2(p1.x + 2, p0.y));
    ImGui::PopID();
  }
  const Response open = icon_button(icon_text(0xE710).c_str(), "Open… (Ctrl+O)", 34, false);
  note_layout_box("tab open", open.min, open.max);
  if (open.clicked) open_file_dialog(app);
  if (to_close) request_close_tab(app, *to_close, false);
}

void top_bar(AppState& app) {
  const BarColours c = bar_colours(widgets_dark());
  const ImVec2 wpos = ImGui::GetWindowPos();
  const float left = wpos.x + 8, right = wpos.x + ImGui::GetWindowSize().x - 8;
  const float top = wpos.y, height = std::min(52.0f, ImGui::GetWindowSize().y);
  const float bar_w = right - left;
  const float mid_y = top + height / 2;
  ImGui::SetCursorScreenPos(ImVec2(left, top));

  // Menu.
  Response menu = icon_button(icon_text(0xE700).c_str(), "Menu", height, false);
  if (menu.clicked) {
    if (ImGui::IsPopupOpen("##main-menu"))
      ImGui::CloseCurrentPopup();
    else
      ImGui::OpenPopup("##main-menu");
  }
  // 260 points of content, inside the popup's own padding; no taller than the window, less
  // 8 points: in a short window its rows are lower and it moves up over the bar, so that
  // every row is inside the window.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSizeConstraints(ImVec2(260 + 2 * ImGui::GetStyle().WindowPadding.x, 0),
                                      ImVec2(FLT_MAX, std::max(120.0f, vp->Size.y - 8)));
  next_popup_inside("##main-menu", ImVec2(menu.min.x, menu.max.y));
  if (ImGui::BeginPopup("##main-menu")) {
    main_menu(app, c.text);
    ImGui::EndPopup();
  }
  note_layout_box("bar menu", menu.min, menu.max);
  ImGui::SameLine(0, 6);

  Doc* doc = app.active_doc();
  if (!doc) {
    Gui* gui = Gui::current();
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, mid_y - 9));
    if (gui) gui->push_font(FontFamily::Semibold, 14);
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(c.text));
    ImGui::TextUnformatted("Norvane");
    ImGui::PopStyleColor();
    if (gui) gui->pop_font();
    return;
  }

  // Sidebar.
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top));
  const Response sidebar =
      icon_button(icon_text(0xE8A0).c_str(), "Sidebar (Ctrl+Alt+S)", height, app.shared.prefs.sidebar_visible);
  if (sidebar.clicked) app.shared.prefs.sidebar_visible = !app.shared.prefs.sidebar_visible;
  note_layout_box("bar sidebar", sidebar.min, sidebar.max);
  ImGui::SameLine(0, 6);
  const float title_x = ImGui::GetCursorScreenPos().x;

  // The mode switcher, centred in the bar while the search field keeps its narrowest
  // width to its right; in a narrower bar it moves left over the title's room, and
  // then its segments narrow, so that nothing in the bar overlaps.
  float labels_w = 0;
  for (const char* label : kModeLabels) labels_w += text_size(FontFamily::Proportional, 14, label).x;
  const TopBarRow row = top_bar_row(left, right, title_x, labels_w);
  const float sw_x = row.switcher_x, switcher_w = row.switcher_w;
  const float sw_right = sw_x + switcher_w;

  // Title block: the name over its details, cut short before the switcher.
  ImDrawList* list = ImGui::GetWindowDrawList();
  std::string name = doc->file.name.empty() ? std::string("Untitled") : doc->file.name;
  std::string details = top_bar_details(doc->file);
  float room = std::max(0.0f, sw_x - 8 - title_x);
  std::string shown = name;
  if (text_size(FontFamily::Semibold, 14, shown).x > room) {
    while (!shown.empty() && text_size(FontFamily::Semibold, 14, shown + "…").x > room) {
      do shown.pop_back();
      while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80);
      if (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0x80)) shown.pop_back();
    }
    shown += "…";
  }
  // The details line is cut after a word too, or left out with the name when its first
  // word does not fit.
  details = fit_line(12, details, room);
  if (details.empty()) shown.clear();
  ImVec4 clip(title_x, top, title_x + room, top + height);
  ImVec2 ns = text_size(FontFamily::Semibold, 14, shown);
  ImVec2 ds = text_size(FontFamily::Proportional, 12, details);
  // One block centred in the bar: 8 points of space, the name, the details.
  float block_h = 8 + ns.y + ds.y;
  float y0 = mid_y - block_h / 2 + 8;
  paint_text(list, FontFamily::Semibold, 14, ImVec2(title_x, y0), c.text, shown, &clip);
  paint_text(list, FontFamily::Proportional, 12, ImVec2(title_x, y0 + ns.y), c.secondary, details, &clip);
  if (shown != name && ImGui::IsMouseHoveringRect(ImVec2(title_x, y0), ImVec2(title_x + room, y0 + ns.y)))
    ImGui::SetTooltip("%s", name.c_str());
  if (!shown.empty())
    note_layout_box("bar title", ImVec2(title_x, y0), ImVec2(title_x + std::max(ns.x, ds.x), y0 + ns.y + ds.y));

  ImGui::SetCursorScreenPos(ImVec2(sw_x, mid_y - 17));
  static const std::vector<std::string> labels(std::begin(kModeLabels), std::end(kModeLabels));
  if (auto chosen = segmented_control(labels, static_cast<std::size_t>(doc->mode), 34, row.segment_pad)) {
    set_mode(app.shared, view_doc_ref(*doc), static_cast<Mode>(*chosen));
  }
  note_layout_box("bar modes", ImVec2(sw_x, mid_y - 17), ImVec2(sw_right, mid_y + 17));

  // Export at the right end, the search field to its left.
  const float export_x = right - 4 - 44;
  ImGui::SetCursorScreenPos(ImVec2(export_x, top));
  const Response export_button = icon_button(icon_text(0xE72D).c_str(), "Export", height, false);
  export_panel(app, *doc, export_button);
  note_layout_box("bar export", export_button.min, export_button.max);

  SearchState& search = doc->view.search;
  const ImGuiID field_id = ImGui::GetID("##search-field");
  const bool focused = ImGui::GetActiveID() == field_id;
  float fw = search_field_width(bar_w, right - sw_right, focused);
  // Inner margins of 6 above and below, at least 32 high.
  const float pad_y = std::max(6.0f, (32 - ImGui::GetFontSize()) / 2);
  const float fh = ImGui::GetFontSize() + 2 * pad_y;
  ImVec2 f0(export_x - 4 - fw, mid_y - fh / 2);
  ImGui::SetCursorScreenPos(f0);
  if (search.focus_field) {
    search.focus_field = false;
    ImGui::SetKeyboardFocusHere();
  }
  // The field's frame spans the whole width; the text inside runs from 28 points in, right
  // of the magnifier, to 8 points before the right edge, or to 16 points before the status
  // while one shows. ImGui's text field clips only at its own edge, so the frame is painted
  // here and the field itself, frameless and with a narrow padding, covers the text's room
  // alone: a long query scrolls inside it and never runs over the magnifier or the status.
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 f1(f0.x + fw, f0.y + fh);
  note_layout_box("bar search", f0, f1);
  list->AddRectFilled(f0, f1, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
  if (style.FrameBorderSize > 0)
    list->AddRect(f0, f1, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding, 0, style.FrameBorderSize);

  std::string status;
  const std::string trimmed_before = search_trim(search.query);
  // While the search runs, its matches count up as they are found ("3 of 120…").
  if (search.job && search.hits.empty())
    status = "Searching…";
  else if (search.job)
    status = fmt::format("{} of {}…", search.current ? *search.current + 1 : 0, search.hits.size());
  else if (!search.searched_query.empty() && search.searched_query == trimmed_before)
    status = search.hits.empty()
                 ? std::string("No matches")
                 : fmt::format("{} of {}", search.current ? *search.current + 1 : 0, search.hits.size());
  const float status_w = status.empty() ? 0.0f : text_size(FontFamily::Proportional, 12, status).x;
  constexpr float kTextLeft = 28, kTextPad = 2;
  const float text_right = status.empty() ? 8 : std::min(fw - kTextLeft, status_w + 16);
  const float text_w = std::max(1.0f, fw - kTextLeft - text_right);
  ImGui::SetCursorScreenPos(ImVec2(f0.x + kTextLeft - kTextPad, f0.y));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(kTextPad, pad_y));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
  // After Ctrl+F the whole query stays selected until the field takes its first keys or
  // press, so that what is typed replaces it (the toolkit keeps the cursor of a field the
  // keys come back to).
  if (search.select_query && ImGui::GetActiveID() == field_id) {
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(field_id)) state->SelectAll();
    if (!ImGui::GetIO().InputQueueCharacters.empty() || !frame_keys().presses().empty() ||
        ImGui::IsMouseClicked(ImGuiMouseButton_Left))
      search.select_query = false;
  }
  ImGui::SetNextItemWidth(text_w + 2 * kTextPad);
  const bool was_empty = search.query.empty();
  bool changed = ImGui::InputText("##search-field", &search.query);
  const bool deactivated = ImGui::IsItemDeactivated();
  if (deactivated) search.select_query = false;
  bool enter = deactivated && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                               ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter)));
  // Esc leaves the field and clears the search: it goes no further (the tab stays).
  const bool escaped = deactivated && !enter && frame_keys().take_any(SDL_SCANCODE_ESCAPE);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  // The placeholder, whole or cut with "…" to the text's room.
  if (was_empty && search.query.empty()) {
    const std::string hint = fit_with_ellipsis(FontFamily::Proportional, ImGui::GetFontSize(), "Search", text_w);
    const ImVec2 hs = text_size(FontFamily::Proportional, ImGui::GetFontSize(), hint);
    paint_text(list, FontFamily::Proportional, ImGui::GetFontSize(), ImVec2(f0.x + kTextLeft, mid_y - hs.y / 2), c.hint,
               hint);
  }
  // The margins belong to the field too: a click there puts the focus in it.
  ImGui::SetCursorScreenPos(ImVec2(f1.x - text_right, f0.y));
  if (ImGui::InvisibleButton("##search-field-end", ImVec2(text_right, fh))) search.focus_field = true;
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  ImGui::SetCursorScreenPos(ImVec2(f0.x, f0.y));
  if (ImGui::InvisibleButton("##search-field-start", ImVec2(kTextLeft - kTextPad, fh))) search.focus_field = true;
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  std::string glass = icon_text(0xE721);
  ImVec2 gs = text_size(FontFamily::Icons, 13, glass);
  paint_text(list, FontFamily::Icons, 13, ImVec2(f0.x + 16 - gs.x / 2, mid_y - gs.y / 2), c.hint, glass);

  std::string trimmed = search_trim(search.query);
  if (!status.empty()) {
    ImVec2 ss = text_size(FontFamily::Proportional, 12, status);
    paint_text(list, FontFamily::Proportional, 12, ImVec2(f0.x + fw - 10 - ss.x, mid_y - ss.y / 2), c.hint, status);
  }
  if (enter) {
    if (trimmed == search.searched_query && !search.hits.empty()) {
      search_step(search, !ImGui::GetIO().KeyShift);
    } else if (app.shared.worker) {
      search_start(search, doc->file, *app.shared.worker, doc->view.current_page);
    }
    search.focus_field = true;
  }
  if (escaped || (changed && trimmed.empty())) search_clear(search);
}

}  // namespace norvane
