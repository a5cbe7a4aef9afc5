/*
 * Draws the general and signatures sections of the settings with Dear ImGui, anew each frame. The
 * sections stack headings, rounded cards and hints. A card sets the item width that its rows read
 * back, so rows belong inside a card, and the callbacks run before the card or row call returns,
 * which lets them capture locals by reference. Values are read from the shared preferences, the
 * signature list and the Backups folder on each pass, so a change shows by the next frame.
 */
#include "documents/settings_sections.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/app_state.h"
#include "app/notice.h"
#include "base/folders.h"
#include "base/prefs_extra.h"
#include "modes/fill/sig_store.h"
#include "modes/fill/sig_tiles.h"
#include "platform/show_in_folder.h"
#include "ui/widgets.h"

namespace norvane {

namespace fs = std::filesystem;

namespace {

// Both tables in colours() fill these fields by position, so a new or moved field must change in
// both.
struct SettingsColours {
  Rgba main, secondary, placeholder, card_border, card_fill, separator;
};
// The theme is asked on each call, so a switch shows at once. The tables are static, so callers
// may hold the reference.
const SettingsColours& colours() {
  static const SettingsColours light{{27, 27, 27, 255},    {92, 92, 92, 255},    {138, 138, 138, 255},
                                     {227, 227, 227, 255}, {255, 255, 255, 255}, {234, 234, 234, 255}};
  static const SettingsColours dark{{243, 243, 243, 255}, {197, 197, 197, 255}, {143, 143, 143, 255},
                                    {56, 56, 56, 255},    {45, 45, 45, 255},    {51, 51, 51, 255}};
  return widgets_dark() ? dark : light;
}

// Dear ImGui adds its item spacing after the dummy, so the gap comes out larger than h.
void space(float h) { ImGui::Dummy(ImVec2(0, h)); }

// The name on markup: 220 points wide, "Your name" while empty.
void name_field(Prefs& prefs) {
  std::string name = extra_text(prefs, "author").value_or("");
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 8));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
  ImGui::SetNextItemWidth(220);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (ImGui::InputText("##markup-name", &name)) set_extra_text(prefs, "author", name);
  // Painted after the field, at the same 8 points as its padding, so it lies where typed text
  // would. InputText has already updated the name, so the first letter hides it in the same frame.
  if (name.empty())
    paint_text(ImGui::GetWindowDrawList(), FontFamily::Proportional, 14, ImVec2(at.x + 8, at.y + 8),
               colours().placeholder, "Your name");
  ImGui::PopStyleVar(2);
}

}  // namespace

void settings_heading(const char* text) {
  space(8);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 ts = text_size(FontFamily::Semibold, 14, text);
  paint_text(ImGui::GetWindowDrawList(), FontFamily::Semibold, 14, at, colours().main, text);
  // Painted text takes no room in the layout; this reserves it.
  ImGui::Dummy(ts);
  space(4);
}

// The card's height is known only once its content is laid out, so the content goes to the upper
// draw channel and the background is drawn afterwards into the lower one. A draw list's channels
// can't be split twice at once, so a card must not hold another card.
void settings_card(const std::function<void()>& content) {
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(min.x + 16, min.y + 4));
  ImGui::BeginGroup();
  ImGui::PushItemWidth(width - 32);
  ImGui::Dummy(ImVec2(width - 32, 0));
  // The rows lay themselves out in the card's inner width.
  ImGui::PushClipRect(ImVec2(min.x, min.y), ImVec2(min.x + width, FLT_MAX), true);
  content();
  ImGui::PopClipRect();
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y + 4;
  dl->ChannelsSetCurrent(0);
  dl->AddRectFilled(min, ImVec2(min.x + width, bottom), to_imgui_u32(colours().card_fill), 8);
  dl->AddRect(min, ImVec2(min.x + width, bottom), to_imgui_u32(colours().card_border), 8, 0, 1);
  dl->ChannelsMerge();
  ImGui::SetCursorScreenPos(ImVec2(min.x, bottom));
  // An item submitted at the bottom edge makes the window count the card's full height, padding
  // included.
  ImGui::Dummy(ImVec2(width, 0));
}

// With a width of 400 and a control last measured at 60 by 24, the control starts 340 points in
// and 10 down. The size is stored under the label's ID, so labels within a window must differ, and
// a new or changed label has one frame with width 0, its control starting at the right edge.
void settings_row(const char* label, Rgba label_colour, const std::function<void()>& control) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = ImGui::CalcItemWidth();
  const ImVec2 ts = text_size(FontFamily::Proportional, 14, label);
  paint_text(ImGui::GetWindowDrawList(), FontFamily::Proportional, 14, ImVec2(min.x, min.y + (44 - ts.y) / 2),
             label_colour, label);
  ImGui::Dummy(ImVec2(width, 44));
  const ImVec2 after = ImGui::GetCursorScreenPos();
  // The control sits at the right end, centred: its size is the one it had last frame.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID id = ImGui::GetID(label);
  const float w = storage->GetFloat(id, 0), h = storage->GetFloat(id + 1, 32);
  ImGui::SetCursorScreenPos(ImVec2(min.x + width - w, min.y + (44 - h) / 2));
  ImGui::BeginGroup();
  control();
  ImGui::EndGroup();
  const ImVec2 size = ImGui::GetItemRectSize();
  storage->SetFloat(id, size.x);
  storage->SetFloat(id + 1, size.y);
  ImGui::SetCursorScreenPos(after);
}

std::vector<fs::path> list_backups() {
  std::vector<fs::path> paths;
  std::error_code ec;
  const fs::path folder = backups_dir();
  // A folder that is missing or can't be read gives an empty list; an error midway ends the loop
  // with what was found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // A hidden file is a backup still being copied (or cut short), not one that was kept.
    if (it->path().filename().string().starts_with('.')) continue;
    paths.push_back(folder / it->path().filename());
  }
  // Backup names begin with a zero-padded local time, so path order is oldest first.
  std::stable_sort(paths.begin(), paths.end());
  return paths;
}

std::string backups_line(std::size_t count) {
  if (count == 1) return "1 backup was kept from a save that didn’t finish.";
  return fmt::format("{} backups were kept from saves that didn’t finish.", count);
}

void settings_general_section(AppState& app) {
  Prefs& prefs = app.shared.prefs;
  const SettingsColours& c = colours();
  settings_heading("Markup");
  settings_card([&] { settings_row("Name on markup", c.main, [&] { name_field(prefs); }); });
  hint_label("Shown as the author of highlights, notes and drawings you add.");
  settings_heading("Reading");
  settings_card([&] {
    settings_row("Dark pages in dark mode", c.main, [&] {
      bool on = prefs.dark_pages;
      if (toggle_switch(on).changed) prefs.dark_pages = on;
    });
  });
  hint_label("Shows white pages dark. The PDF itself doesn’t change.");
  const std::vector<fs::path> backups = list_backups();
  if (!backups.empty()) {
    settings_heading("Backups");
    // Held in a local because the row takes a bare pointer to its text.
    const std::string line = backups_line(backups.size());
    settings_card([&] {
      settings_row(line.c_str(), c.main, [&] {
        if (plain_button(nullptr, "Show in Folder", true).clicked) platform::show_in_folder(backups.front());
      });
    });
  }
  space(8);
  hint_label(
      "Norvane never makes itself your default PDF app. To use it for PDFs, right-click a PDF in your file manager "
      "and choose Open With.");
}

void settings_signatures_section(AppState& app) {
  // A copy taken before drawing, so a deletion made from the list can't alter what is being
  // walked.
  const std::vector<Sig> list = sig_list();
  const SettingsColours& c = colours();
  if (!list.empty()) {
    settings_heading("Saved signatures");
    bool ok = true;
    settings_card([&] { ok = sig_manager_list(app.shared.gui, list, c.secondary); });
    if (!ok)
      show_error_notice(app.shared, "Couldn’t Delete the Signature", "The signatures folder couldn’t be written.");
  } else {
    space(8);
    hint_label("No saved signatures. Make one in Fill & Sign › Sign.");
  }
  space(10);
  hint_label("Signatures are kept on this PC only, in Norvane’s data folder. A PDF gets one only when you place it.");
}

}  // namespace norvane
