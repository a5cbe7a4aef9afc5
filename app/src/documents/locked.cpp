/*
 * Draws the password box for a protected file. locked_tab_panel paints a fixed card in the middle
 * of the area and places password_prompt inside it, which in turn calls password_field_row for the
 * field and button. The typed text is edited directly in the caller's string, and the request to
 * open goes back through `submit`; trying the password is left to the caller, whose error text, if
 * there is one, is shown under the field.
 */
#include "documents/locked.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "base/folders.h"
#include "documents/tabs.h"
#include "ui/gui.h"
#include "ui/widgets.h"

namespace norvane {

namespace {

// Always opaque. Components must be 0 to 255, as the casts would wrap anything larger.
constexpr Rgba rgb(int r, int g, int b) {
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), 255};
}

// Equals the box width less its two margins, 420 - 2 * 24 = 372; change the three together.
constexpr float kColumnWidth = 372;
constexpr float kBoxWidth = 420, kBoxHeight = 260, kBoxMargin = 24;
constexpr const char* kLockGlyph = "\xEE\x9C\xAE";  // U+E72E

Rgba box_fill(bool dark) { return dark ? rgb(45, 45, 45) : rgb(255, 255, 255); }
Rgba card_border(bool dark) { return dark ? rgb(56, 56, 56) : rgb(227, 227, 227); }

// Leaves exactly `h` points between the last item and the next one, whatever the item
// spacing of the style.
void exact_gap(float h) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + h); }

// Key repeat is off, so holding Enter down counts once.
bool enter_pressed() {
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

}  // namespace

// Filled by position, in the member order of PromptColours. The third value is the same as the
// home screen's accent in each theme.
PromptColours locked_prompt_colours(bool dark) {
  if (dark) return {rgb(243, 243, 243), rgb(197, 197, 197), rgb(59, 179, 160), rgb(255, 123, 107)};
  return {rgb(27, 27, 27), rgb(92, 92, 92), rgb(31, 138, 122), rgb(196, 43, 28)};
}

// Only ever sets `submit` to true, so the caller must start it at false each frame.
void password_field_row(std::string& password, bool& submit) {
  ImGui::Dummy(ImVec2(20, 1));
  ImGui::SameLine(0, 0);
  const bool dark = widgets_dark();
  const float font = ImGui::GetFontSize();
  // Pads the field to 32 points high: a font of 16 gets 8 above and below. From 20 up the padding
  // stays at 6 and the field grows, to 36 for a font of 24.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, std::max(6.0f, (32 - font) / 2)));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, to_imgui(dark ? rgb(143, 143, 143) : rgb(138, 138, 138)));
  ImGui::SetNextItemWidth(220);
  // Applies to the next item, so it must come before the field. Focus is taken only when no item
  // is active, so that a press on a button isn't interrupted.
  if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
  ImGui::InputTextWithHint("##password", "Password", &password, ImGuiInputTextFlags_Password);
  // Enter ends editing of the field, as does a click elsewhere; the key test tells them apart, and
  // the deactivation test keeps an Enter meant for something else from submitting.
  if (ImGui::IsItemDeactivated() && enter_pressed()) submit = true;
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  ImGui::SameLine(0, 8);
  if (accent_button(nullptr, "Open", true).clicked) submit = true;
}

// Must be called inside a group, as locked_tab_panel does, so that each new line starts at the
// column's left edge and not the window's.
void password_prompt(Gui* gui, const PromptColours& colours, const std::filesystem::path& path, std::string& password,
                     const std::optional<std::string>& error, bool& submit) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 top = ImGui::GetCursorScreenPos();
  // The lock, centred on the column, 18 points below its top.
  ImFont* icons = gui ? gui->font(FontFamily::Icons, 28) : ImGui::GetFont();
  ImVec2 glyph = icons->CalcTextSizeA(28, FLT_MAX, 0, kLockGlyph);
  dl->AddText(icons, 28, ImVec2(top.x + (kColumnWidth - glyph.x) / 2, top.y + 18 - glyph.y / 2),
              to_imgui_u32(colours.glyph), kLockGlyph);
  // Draw list text doesn't move the cursor; this reserves the lock's place, 36 points high with
  // the glyph's middle at 18.
  ImGui::Dummy(ImVec2(kColumnWidth, 36));
  exact_gap(40);

  // The wrap position is counted from the window's left edge, hence the cursor's x is added.
  // TextWrapped keeps to a position already set.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kColumnWidth);
  if (gui) gui->push_font(FontFamily::Semibold, 18);
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(colours.title));
  ImGui::TextWrapped("%s", fmt::format("“{}” is protected", file_name_text(path)).c_str());
  ImGui::PopStyleColor();
  if (gui) gui->pop_font();
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(colours.text));
  ImGui::TextWrapped("Enter its password to open it.");
  ImGui::PopStyleColor();
  exact_gap(12);
  password_field_row(password, submit);
  if (error) {
    exact_gap(6);
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(colours.error));
    ImGui::TextWrapped("%s", error->c_str());
    ImGui::PopStyleColor();
  }
  ImGui::PopTextWrapPos();
}

void locked_tab_panel(Gui* gui, LockedFile& locked, bool& submit) {
  const bool dark = widgets_dark();
  // A box of fixed size centred on the area, overflowing it when the area is smaller.
  ImVec2 avail = ImGui::GetContentRegionAvail();
  ImVec2 origin = ImGui::GetCursorScreenPos();
  // In an area of 1000 × 700 the box starts 290 across and 220 down; in one only 300 wide it
  // starts 60 to the left of the area.
  ImVec2 card_min(std::round(origin.x + (avail.x - kBoxWidth) / 2), std::round(origin.y + (avail.y - kBoxHeight) / 2));
  ImVec2 card_max(card_min.x + kBoxWidth, card_min.y + kBoxHeight);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(card_min, card_max, to_imgui_u32(box_fill(dark)), 8);
  dl->AddRect(card_min, card_max, to_imgui_u32(card_border(dark)), 8);

  ImGui::SetCursorScreenPos(ImVec2(card_min.x + kBoxMargin, card_min.y + kBoxMargin));
  // Gives the field a different id per file, so ImGui doesn't carry the editing state of one
  // locked tab into another.
  ImGui::PushID(locked.path.c_str());
  ImGui::BeginGroup();
  password_prompt(gui, locked_prompt_colours(dark), locked.path, locked.password, locked.error, submit);
  ImGui::EndGroup();
  ImGui::PopID();
}

}  // namespace norvane
