/*
 * Fills the central area each frame and builds the home screen shown there when no tab is active.
 * central_panel picks between the home screen, the active document's view and a locked file's
 * password box. The home screen is a centred card sized by home_card_size, its background painted
 * straight on the window's draw list and its two columns laid over it as child windows: commands
 * on the left, recent files on the right. A click on a recent file isn't acted on here but queued
 * in the shared pending actions, while the three commands call their dialogs directly.
 */
#include "documents/home.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <imgui.h>

#include "app/app_state.h"
#include "base/folders.h"
#include "documents/combine_files.h"
#include "documents/locked.h"
#include "documents/opening.h"
#include "modes/pages/pages_grid.h"
#include "modes/pages/pages_ui.h"
#include "ui/layout_boxes.h"
#include "ui/widgets.h"
#include "view/view_doc.h"

namespace norvane {

namespace {

// The text broken between words into lines no wider than `width` in the current font
// (a word wider than that on a line of its own).
std::vector<std::string> home_line_parts(std::string_view text, float width) {
  // Measures with the font current at the call, so the caller must draw the lines in that same
  // font. Words are added while the longer line still fits; the width test is skipped for an empty
  // line, which is how an overlong word gets a line to itself instead of leaving an empty one
  // before it. Empty text gives no lines.
  std::vector<std::string> lines;
  std::string current;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    std::string longer = current.empty() ? std::string(word) : current + " " + std::string(word);
    if (!current.empty() && ImGui::CalcTextSize(longer.c_str()).x > width) {
      lines.push_back(std::move(current));
      current = std::string(word);
    } else {
      current = std::move(longer);
    }
    // Steps over the space. After the last word this is one past the end, which ends the loop
    // before substr could be called with it.
    start = end + 1;
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

// home_colours fills this by position, so the order of these members and of both value lists must
// change together.
struct HomeColours {
  Rgba background, right, card, border, icon_border, divider, text, secondary, third, accent, hovered, shadow;
};

// The shadow's alpha is 90 in dark and 28 in light; home_screen passes three tenths of it on to
// the shadow painter, 27 and 8.4.
HomeColours home_colours(bool dark) {
  if (dark)
    return {rgb(0x27, 0x27, 0x27), rgb(0x1F, 0x1F, 0x1F), rgb(0x20, 0x20, 0x20), rgb(0x38, 0x38, 0x38),
            rgb(0x5A, 0x5A, 0x5A), rgb(0x33, 0x33, 0x33), rgb(0xF3, 0xF3, 0xF3), rgb(0xC5, 0xC5, 0xC5),
            rgb(0x8F, 0x8F, 0x8F), rgb(0x3B, 0xB3, 0xA0), rgb(0x33, 0x33, 0x33), rgb(0, 0, 0, 90)};
  return {rgb(0xFF, 0xFF, 0xFF), rgb(0xF3, 0xF3, 0xF3), rgb(0xF9, 0xF9, 0xF9), rgb(0xE3, 0xE3, 0xE3),
          rgb(0xBD, 0xBD, 0xBD), rgb(0xEA, 0xEA, 0xEA), rgb(0x1B, 0x1B, 0x1B), rgb(0x5C, 0x5C, 0x5C),
          rgb(0x8A, 0x8A, 0x8A), rgb(0x1F, 0x8A, 0x7A), rgb(0xF0, 0xF0, 0xF0), rgb(0, 0, 0, 28)};
}

ImU32 col(Rgba c) { return to_imgui_u32(c); }

// Draws one row of 48 points per card. The cards are looked up again on each call, so a file that
// has been deleted drops out by the next frame. Rows touch only because the caller has set the
// item spacing to zero.
void recent_list(AppState& app, const HomeColours& c) {
  std::optional<std::filesystem::path> home;
  // An empty HOME counts as unset; folders are then shown in full.
  if (const char* h = std::getenv("HOME"); h && *h) home = std::filesystem::path(h);
  std::vector<RecentCard> cards = home_recent_cards(app.shared.prefs.recent, home);
  if (cards.empty()) {
    ImGui::Dummy(ImVec2(12, 0));
    ImGui::SameLine(0, 0);
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(c.secondary));
    ImGui::TextUnformatted("PDFs you open appear here.");
    ImGui::PopStyleColor();
    return;
  }
  // Remembered during the loop and queued after it, so that the whole list is drawn before the
  // path is moved into the action.
  std::optional<std::string> clicked;
  ImDrawList* list = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const RecentCard& card = cards[i];
    // Every row uses the label "##recent"; the index makes their ids differ, without which ImGui
    // would take them for one button.
    ImGui::PushID(static_cast<int>(i));
    ImVec2 min = ImGui::GetCursorScreenPos();
    float w = ImGui::GetContentRegionAvail().x;
    // Clicked once the primary button is released over it, or activated from the keyboard.
    if (ImGui::InvisibleButton("##recent", ImVec2(std::max(w, 1.0f), 48))) clicked = card.path;
    ImVec2 max(min.x + w, min.y + 48);
    bool hovered = ImGui::IsItemHovered();
    float cy = (min.y + max.y) / 2;
    if (hovered) list->AddRectFilled(min, max, col(c.hovered), 6);
    // The page icon is 24 by 30 points, centred 26 from the row's left edge: it spans 14 to 38,
    // and the text starts at 50.
    ImVec2 icon_min(min.x + 26 - 12, cy - 15), icon_max(min.x + 26 + 12, cy + 15);
    list->AddRectFilled(icon_min, icon_max, IM_COL32(255, 255, 255, 255), 3);
    list->AddRect(icon_min, icon_max, col(c.icon_border), 3, 0, 1);
    list->AddRectFilled(ImVec2(icon_min.x + 3, icon_max.y - 10), ImVec2(icon_min.x + 21, icon_max.y - 3),
                        IM_COL32(0xC4, 0x2B, 0x1C, 255), 1);
    ImVec2 pdf = text_size(FontFamily::Semibold, 6, "PDF");
    paint_text(list, FontFamily::Semibold, 6, ImVec2(min.x + 26 - pdf.x / 2, icon_max.y - 6.5f - pdf.y / 2),
               rgb(255, 255, 255), "PDF");
    // Long names and folders are cut off 8 points short of the row's right edge, since neither is
    // wrapped; the tooltip has the full path.
    ImVec4 clip(min.x + 50, min.y, max.x - 8, max.y);
    ImVec2 ns = text_size(FontFamily::Proportional, 14, card.name);
    paint_text(list, FontFamily::Proportional, 14, ImVec2(min.x + 50, cy - 9 - ns.y / 2), c.text, card.name, &clip);
    ImVec2 fs = text_size(FontFamily::Proportional, 12, card.folder);
    paint_text(list, FontFamily::Proportional, 12, ImVec2(min.x + 50, cy + 10 - fs.y / 2), c.secondary, card.folder,
               &clip);
    if (hovered) ImGui::SetTooltip("%s", card.path.c_str());
    ImGui::PopID();
  }
  if (clicked) {
    OpenFiles open;
    open.paths.push_back(std::move(*clicked));
    app.shared.pending_actions.emplace_back(std::move(open));
  }
}

// Paints from back to front: area, shadow, card, right column, border and divider, then the
// contents. Later calls cover earlier ones, so the order matters. Without a Gui the light colours
// are used.
void home_screen(AppState& app) {
  Gui* gui = Gui::current();
  const bool dark = gui ? gui->dark() : false;
  const HomeColours c = home_colours(dark);
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 a_min = ImGui::GetWindowPos();
  const ImVec2 a_size = ImGui::GetWindowSize();
  // The whole area, margins included.
  list->PushClipRect(a_min, ImVec2(a_min.x + a_size.x, a_min.y + a_size.y), false);
  list->AddRectFilled(a_min, ImVec2(a_min.x + a_size.x, a_min.y + a_size.y), col(c.background));
  list->PopClipRect();

  // The card is centred on whole points, so its one-point border and divider don't fall between
  // them through centring.
  HomeCardSize size = home_card_size(a_size.x, a_size.y);
  ImVec2 cmin(std::round(a_min.x + (a_size.x - size.width) / 2), std::round(a_min.y + (a_size.y - size.height) / 2));
  ImVec2 cmax(cmin.x + size.width, cmin.y + size.height);
  // The card's shadow, 10 points down, softened over 36.
  paint_soft_shadow(list, cmin, cmax,
                    SoftShadow{10, 36, 6, c.shadow.a * 0.3f, 10, std::min(size.width, size.height) / 2});
  // Held to half the shorter side, so a very small card never gets corners larger than itself.
  const float radius = std::min(10.0f, std::min(size.width, size.height) / 2);
  list->AddRectFilled(cmin, cmax, col(c.card), radius);
  // The divider's x position. Both columns, the drop outline and the footer are placed from it.
  const float sx = cmin.x + size.left_width;
  list->AddRectFilled(ImVec2(sx + 1, cmin.y + 1), ImVec2(cmax.x - 1, cmax.y - 1), col(c.right), 9,
                      ImDrawFlags_RoundCornersRight);
  list->AddRect(cmin, cmax, col(c.border), radius, 0, 1);
  list->AddLine(ImVec2(sx, cmin.y), ImVec2(sx, cmax.y), col(c.divider), 1);
  if (app.files_hovering)
    dashed_outline(list, ImVec2(cmin.x + 10, cmin.y + 10), ImVec2(sx - 10, cmax.y - 10), c.accent, 6, 4);

  // The left column: icon, name, line, the three commands.
  ImGui::SetCursorScreenPos(ImVec2(cmin.x + 24, cmin.y + 24));
  // Never below 1: BeginChild reads zero or a negative size as relative to the space that is left,
  // which would let a tiny card's column spread over the area.
  ImVec2 left_size(std::max(1.0f, sx - 24 - (cmin.x + 24)), std::max(1.0f, cmax.y - 24 - (cmin.y + 24)));
  // Covers both child windows, so it is popped only after the right one has ended.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  if (ImGui::BeginChild("##home-left", left_size, false, ImGuiWindowFlags_NoScrollbar)) {
    const float cw = ImGui::GetContentRegionAvail().x;
    // Centres the next item of width `w`; one wider than the column starts at its left edge. In a
    // column 292 wide a 220-point button starts at 36.
    auto centre = [&](float w) { ImGui::SetCursorPosX(std::max(0.0f, (cw - w) / 2)); };
    // The line under the name, in as many lines as the column needs.
    const char* line = "Open a PDF to read it, or drop PDFs and images here.";
    const std::vector<std::string> lines = home_line_parts(line, cw);
    ImVec2 ts = text_size(FontFamily::Semibold, 24, "Norvane");
    // The icon takes what the name, the line and the commands leave of the column's
    // height, above the footer, up to 96 points; below 32 it is left out.
    const float commands = 3 * 40 + 2 * 8;
    // Has to match the gaps drawn below: 4 under the name and 20 under the lines. A change to
    // either Dummy belongs here too.
    const float words = ts.y + 4 + static_cast<float>(lines.size()) * ImGui::GetTextLineHeight() + 20;
    // For a card 480 high the column has 432 points and top_space is 40, so 226 less `words`
    // remains. If `words` is 90, that gives 136, held to 96; if it is 200, 26 is left and the icon
    // is dropped.
    const float icon = std::min(96.0f, std::floor(left_size.y - 14 - size.top_space - words - commands - 16));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::Dummy(ImVec2(0, size.top_space));
    if (icon >= 32) {
      centre(icon);
      if (app.app_icon)
        ImGui::Image(app.app_icon.id(), ImVec2(icon, icon));
      else
        ImGui::Dummy(ImVec2(icon, icon));
      ImGui::Dummy(ImVec2(0, 16));
    }
    centre(ts.x);
    if (gui) gui->push_font(FontFamily::Semibold, 24);
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(c.text));
    ImGui::TextUnformatted("Norvane");
    ImGui::PopStyleColor();
    if (gui) gui->pop_font();
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(c.secondary));
    for (const std::string& part : lines) {
      const float w = ImGui::CalcTextSize(part.c_str()).x;
      centre(w);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::TextUnformatted(part.c_str());
      note_layout_box("home line", at, ImVec2(at.x + w, at.y + ImGui::GetTextLineHeight()));
    }
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 20));
    ImGui::PopStyleVar();
    // The spacing of 8 between the buttons is the 2 * 8 counted in `commands`.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 8));
    centre(220);
    Response open = big_button("Open…", true);
    note_layout_box("home Open…", open.min, open.max);
    if (open.clicked) open_file_dialog(app);
    centre(220);
    Response combine = big_button("Combine Files…", false);
    note_layout_box("home Combine Files…", combine.min, combine.max);
    if (combine.clicked) combine_files_dialog(app, false);
    centre(220);
    Response images = big_button("Images to PDF…", false);
    note_layout_box("home Images to PDF…", images.min, images.max);
    if (images.clicked) combine_files_dialog(app, true);
    ImGui::PopStyleVar();
  }
  // EndChild is called whether or not BeginChild returned true, unlike the End call of a table.
  ImGui::EndChild();

  const std::string footer = "Free, no subscription. A Tovrin app.";
  ImVec2 fs = text_size(FontFamily::Proportional, 12, footer);
  // Painted on the parent window's draw list, outside the column's layout, with its middle 22
  // points above the card's bottom edge. The 14 taken off the icon's height keeps room for it.
  const ImVec2 footer_at((cmin.x + sx) / 2 - fs.x / 2, cmax.y - 22 - fs.y / 2);
  paint_text(list, FontFamily::Proportional, 12, footer_at, c.third, footer);
  note_layout_box("home footer", footer_at, ImVec2(footer_at.x + fs.x, footer_at.y + fs.y));

  // The right column: the recent files.
  ImGui::SetCursorScreenPos(ImVec2(sx + 8, cmin.y));
  ImVec2 right_size(std::max(1.0f, cmax.x - 8 - (sx + 8)), std::max(1.0f, size.height));
  if (ImGui::BeginChild("##home-right", right_size, false, ImGuiWindowFlags_NoScrollbar)) {
    // Stays in force through recent_list, whose rows rely on it.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::Dummy(ImVec2(0, 28));
    ImGui::Dummy(ImVec2(12, 0));
    ImGui::SameLine(0, 0);
    if (gui) gui->push_font(FontFamily::Semibold, 15);
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(c.text));
    ImGui::TextUnformatted("Recent");
    ImGui::PopStyleColor();
    if (gui) gui->pop_font();
    ImGui::Dummy(ImVec2(0, 8));
    recent_list(app, c);
    ImGui::PopStyleVar();
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
}

}  // namespace

// The limit counts the cards made, not the entries read, so with ten entries of which the first
// two are missing, the other eight are shown.
std::vector<RecentCard> home_recent_cards(const std::vector<std::string>& recent,
                                          const std::optional<std::filesystem::path>& home) {
  std::vector<RecentCard> cards;
  for (const std::string& entry : recent) {
    if (cards.size() >= 8) break;
    std::error_code ec;
    std::filesystem::path path(entry);
    // The error_code form doesn't throw; a path that can't be checked is passed over like a
    // missing one.
    if (!std::filesystem::exists(path, ec) || ec) continue;
    RecentCard card;
    card.path = entry;
    card.name = path.has_filename() ? file_name_text(path) : std::string();
    std::filesystem::path parent = path.parent_path();
    card.folder = parent.string();
    if (home && !parent.empty()) {
      // Compares whole path elements, so /home/anna is not taken to be inside /home/ann. For home
      // /home/ann and parent /home/ann/Docs/Tax, `h` reaches the end and `p` stands at Docs,
      // giving "Docs/Tax".
      auto [h, p] = std::mismatch(home->begin(), home->end(), parent.begin(), parent.end());
      // A home written with a trailing slash has an empty last element, which matches nothing in
      // the parent; stopping at that one also counts as inside.
      if (h == home->end() || (std::next(h) == home->end() && h->empty())) {
        std::filesystem::path rest;
        for (; p != parent.end(); ++p) rest /= *p;
        card.folder = rest.empty() ? std::string("Home") : rest.string();
      }
    }
    cards.push_back(std::move(card));
  }
  return cards;
}

// An area of 1000 × 600 gives a card of 760 × 480 with a left part of 340 and a top space of 40.
// One of 500 × 400 gives 468 × 368, a left part of 234 and no top space.
HomeCardSize home_card_size(float area_width, float area_height) {
  HomeCardSize s{};
  s.width = std::max(0.0f, std::min(area_width - 32, 760.0f));
  s.height = std::max(0.0f, std::min(area_height - 32, 480.0f));
  s.left_width = std::min(s.width / 2, 340.0f);
  // Half of the height beyond 400, rounded to a 32nd of a point.
  s.top_space = std::round(std::max(0.0f, s.height - 400) / 2 * 32) / 32;
  return s;
}

void central_panel(AppState& app) {
  // Also true when there are no tabs, and it guards the index used further down.
  if (app.active_tab >= app.tabs.size()) {
    home_screen(app);
    return;
  }
  if (Doc* d = app.active_doc()) {
    if (d->mode != Mode::Pages)
      view_doc_ui(app, *d);
    else {
      // The Pages view takes two calls per frame, in this order.
      pages_frame_start(app, *d);
      pages_frame(app, *d);
    }
    return;
  }
  LockedFile* locked = tab_locked(app.tabs[app.active_tab]);
  if (!locked) return;
  bool submit = false;
  locked_tab_panel(app.shared.gui, *locked, submit);
  // Unlocking waits until the panel has been drawn, and `locked` isn't used after it.
  if (submit) unlock_tab(app, app.active_tab);
}

}  // namespace norvane
