/*
 * Draws the body of one export dialog each frame and turns clicks and the Enter key into an
 * ExportAction. export_dialogs picks the dialog; the dialog writes the user's choices straight
 * into the ExportState it is given, so the next frame reads them back. The drawing helpers share
 * one content width, and button_row's answer of 1 or 2 becomes the dialog's own action or Cancel.
 * No work is started here: the caller must carry out the returned action. button_row also
 * remembers button widths from one frame to the next.
 */
#include "export/export_dialogs.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "base/text.h"
#include "export/password.h"
#include "ui/widgets.h"

namespace norvane {

namespace {

// Width of the content column. The card in export_panel.cpp computes its own width as this same
// 360 plus 20 of padding on each side, so the two must change together.
constexpr float kWidth = 360;

struct DialogColours {
  Rgba text, secondary, error, hint, hovered_row, selected_row;
};
// Both palettes are built once, on first use, but the choice between them is made on each call, so
// a theme switch shows the next time a dialog is drawn.
const DialogColours& colours() {
  static const DialogColours dark{rgb(0xF3, 0xF3, 0xF3), rgb(0xC5, 0xC5, 0xC5), rgb(0xFF, 0x7B, 0x6B),
                                  rgb(0x8F, 0x8F, 0x8F), rgb(0x33, 0x33, 0x33), Rgba{7, 21, 19, 31}};
  static const DialogColours light{rgb(0x1B, 0x1B, 0x1B), rgb(0x5C, 0x5C, 0x5C), rgb(0xC4, 0x2B, 0x1C),
                                   rgb(0x8A, 0x8A, 0x8A), rgb(0xF0, 0xF0, 0xF0), Rgba{4, 17, 15, 31}};
  return widgets_dark() ? dark : light;
}
constexpr Rgba kRadio = rgb(0x13, 0x69, 0x5C);

// True only in the frame the key goes down: the false argument turns key repeat off, so holding
// Enter can't confirm a dialog again and again.
bool enter_pressed() {
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

// The empty item also gets ImGui's own item spacing, so the visible gap is larger than the number
// passed.
void space(float points) { ImGui::Dummy(ImVec2(0, points)); }

// A wrapped paragraph in one of the program's fonts.
void paragraph(FontFamily family, float size, Rgba colour, const std::string& text) {
  ImGui::PushFont(family_font(family, size));
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(colour));
  // ImGui takes the wrap position as an x within the window, not as a width, so the cursor's x is
  // added.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWidth);
  // Unformatted, so a percent sign in the text is shown as it is.
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void export_panel_heading(const std::string& text) {
  paragraph(FontFamily::Semibold, 16, colours().text, text);
  space(8);
}

void export_panel_label(const std::string& text) { paragraph(FontFamily::Proportional, 13, colours().secondary, text); }

// The button row, right to left: the primary button at the right edge, "Cancel" to its
// left. Answers 1 for the primary button, 2 for Cancel, 0 for nothing. Buttons size
// themselves, so each one's width is taken from the frame before.
int button_row(const char* primary, bool enabled, float left_used) {
  const float x0 = ImGui::GetCursorPosX();
  // Kept across frames and shared by all dialogs, keyed by label; a label that changes, such as
  // one with an image count, gets an entry of its own.
  static std::unordered_map<std::string, float> widths;
  // A label not drawn before has no measured width yet, so its text width plus 32 for padding
  // stands in for one frame.
  auto width_of = [&](const std::string& label) {
    auto it = widths.find(label);
    return it == widths.end() ? text_size(FontFamily::Proportional, 14, label).x + 32 : it->second;
  };
  const float primary_w = width_of(primary), cancel_w = width_of("Cancel");
  // Places Cancel so that the row ends at the right edge, but never over what already stands at
  // the left. With widths of 100 and 70, Cancel starts at 360 - 100 - 8 - 70 = 182 from x0, unless
  // left_used is larger.
  ImGui::SetCursorPosX(std::max(x0 + left_used, x0 + kWidth - primary_w - 8 - cancel_w));
  int pressed = 0;
  if (plain_button(nullptr, "Cancel", true).clicked) pressed = 2;
  // The item size is that of the last item drawn, so it must be read before the next button.
  widths["Cancel"] = ImGui::GetItemRectSize().x;
  ImGui::SameLine(0, 8);
  // Pins the primary button to the right edge even when Cancel came out narrower than expected;
  // the max keeps it from overlapping a wider Cancel.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), x0 + kWidth - primary_w));
  if (accent_button(nullptr, primary, enabled).clicked && enabled) pressed = 1;
  widths[primary] = ImGui::GetItemRectSize().x;
  return pressed;
}

// Reads the estimate afresh each frame, so sizes appear in their rows as they are measured. Until
// an estimate exists the source size is given as 0 and the save button stays disabled.
ExportAction compress_dialog(ExportState& fields) {
  const DialogColours& c = colours();
  const CompressEstimate* estimate = fields.compress_estimate ? &*fields.compress_estimate : nullptr;
  export_panel_heading("Compress");
  export_panel_label(
      fmt::format("Makes a smaller copy. This PDF is {}.", format_byte_size(estimate ? estimate->source_size : 0)));
  space(10);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
  ImDrawList* list = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < kCompressPresets.size(); ++i) {
    const CompressPreset& preset = kCompressPresets[i];
    // The rows' buttons share the name "##preset"; the index keeps their ImGui ids apart.
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // This one item takes the click and reserves the row's space. The rest of the row is painted
    // at fixed offsets through the draw list, which doesn't move the layout cursor.
    if (ImGui::InvisibleButton("##preset", ImVec2(kWidth, 52))) fields.compress_preset = i;
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 max(min.x + kWidth, min.y + 52);
    const float mid = (min.y + max.y) / 2;
    if (fields.compress_preset == i) {
      list->AddRectFilled(min, max, ImGui::GetColorU32(to_imgui(c.selected_row)), 8);
      list->AddCircleFilled(ImVec2(min.x + 20, mid), 9, ImGui::GetColorU32(to_imgui(kRadio)));
      list->AddCircleFilled(ImVec2(min.x + 20, mid), 3.5f, IM_COL32_WHITE);
    } else {
      if (hovered) list->AddRectFilled(min, max, ImGui::GetColorU32(to_imgui(c.hovered_row)), 8);
      list->AddCircle(ImVec2(min.x + 20, mid), 8.5f, ImGui::GetColorU32(to_imgui(c.secondary)), 0, 1);
    }
    const ImVec2 name_size = text_size(FontFamily::Semibold, 14, preset.name);
    paint_text(list, FontFamily::Semibold, 14, ImVec2(min.x + 40, mid - 9 - name_size.y / 2), c.text, preset.name);
    // The description starts at 40 and may be 360 - 136 = 224 wide, so it ends at 264 and leaves
    // 96 for the size or the spinner.
    const float wrap = kWidth - 136;
    float desc_size = 12;
    // Taller than one and a half lines means the description wrapped at size 12, so it is drawn at
    // 11 instead.
    if (family_font(FontFamily::Proportional, 12)->CalcTextSizeA(12, FLT_MAX, wrap, preset.description).y >
        ImGui::GetTextLineHeight() * 1.5f)
      desc_size = 11;
    ImFont* font = family_font(FontFamily::Proportional, desc_size);
    list->AddText(font, desc_size, ImVec2(min.x + 40, mid + 1), ImGui::GetColorU32(to_imgui(c.secondary)),
                  preset.description, nullptr, wrap);
    // A preset has a size only once it is measured. A result equal to the source counts as no
    // smaller, as does a larger one.
    if (estimate && estimate->sizes[i]) {
      const std::uint64_t size = *estimate->sizes[i];
      const bool smaller = size < estimate->source_size;
      const std::string text = smaller ? fmt::format("About {}", format_byte_size(size)) : std::string("No smaller");
      const ImVec2 ts = text_size(FontFamily::Proportional, 13, text);
      paint_text(list, FontFamily::Proportional, 13, ImVec2(max.x - 10 - ts.x, mid - ts.y / 2),
                 smaller ? c.text : c.secondary, text);
    } else if (estimate && !estimate->error_text) {
      // A spinner: an arc that turns once a second.
      const float t = static_cast<float>(ImGui::GetTime());
      const ImVec2 centre(max.x - 22, mid);
      // The arc covers 4.5 of the circle's 6.28 radians; the gap is what makes the turning
      // visible.
      list->PathArcTo(centre, 6, t * 6.2832f, t * 6.2832f + 4.5f, 16);
      list->PathStroke(ImGui::GetColorU32(to_imgui(c.secondary)), 0, 2);
    }
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  if (estimate && estimate->error_text) {
    space(6);
    paragraph(FontFamily::Proportional, 13, c.error, *estimate->error_text);
  }
  space(16);
  // Keeps the index within the three sizes: a stored 5 would be read as 2.
  const std::size_t preset = std::min<std::size_t>(fields.compress_preset, 2);
  // Only a finished measurement is needed; a preset marked "No smaller" can still be saved.
  const bool ready = estimate && estimate->sizes[preset].has_value();
  const char* label = "Save Compressed Copy…";
  const int pressed = button_row(label, ready, 0);
  if (pressed == 2) return {ExportAction::Kind::Cancel};
  // Enter counts as the primary button only while that button is enabled. Cancel was tested first,
  // so it wins if both come in one frame.
  if (pressed == 1 || (ready && enter_pressed())) return {ExportAction::Kind::SaveCompressed, preset};
  return {};
}

// Lays out one row 40 high, with the label painted at the left and the control 90 further right.
// choose runs before this returns, and only when a segment was picked, so callers may capture
// locals by reference.
void option_row(const char* label, const std::vector<std::string>& segments, std::size_t selected,
                const std::function<void(std::size_t)>& choose) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const ImVec2 ls = text_size(FontFamily::Proportional, 14, label);
  paint_text(ImGui::GetWindowDrawList(), FontFamily::Proportional, 14, ImVec2(start.x, start.y + 20 - ls.y / 2),
             colours().secondary, label);
  ImGui::SetCursorScreenPos(ImVec2(start.x + 90, start.y + 4));
  ImGui::PushID(label);
  if (auto chosen = segmented_control(segments, selected, 32)) choose(*chosen);
  ImGui::PopID();
  // Moves to the row's fixed bottom whatever the control's height was; the empty item after it
  // makes ImGui count the space as used.
  ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + 40));
  ImGui::Dummy(ImVec2(kWidth, 0));
}

// The resolution is stored as the segment's index, which export_image_options looks up in its own
// table, so both lists must keep the same order.
ExportAction images_dialog(ExportState& fields, std::uint64_t page_count, bool running) {
  export_panel_heading("Export as Images");
  option_row("Format", {"PNG", "JPEG"}, fields.image_format == ImageFileFormat::Png ? 0 : 1,
             [&](std::size_t i) { fields.image_format = i == 0 ? ImageFileFormat::Png : ImageFileFormat::Jpeg; });
  option_row("Resolution", {"72 ppi", "150 ppi", "300 ppi"}, fields.image_resolution,
             [&](std::size_t i) { fields.image_resolution = i; });
  option_row("Pages", {fmt::format("All {}", page_count), "This page"}, fields.image_this_page ? 1 : 0,
             [&](std::size_t i) { fields.image_this_page = i == 1; });
  const std::size_t n = fields.image_this_page ? 1 : page_count;
  const std::string label = export_images_button_label(n);
  space(16);
  // While an export runs, the button and Enter are both off, but Cancel still closes the dialog.
  const int pressed = button_row(label.c_str(), !running, 0);
  if (pressed == 2) return {ExportAction::Kind::Cancel};
  if (pressed == 1 || (!running && enter_pressed())) return {ExportAction::Kind::ExportImages};
  return {};
}

// Answers true when Enter ended the editing. A field also loses its active state by Tab or a click
// elsewhere, so the key is checked as well.
bool password_field(const char* id, const char* hint, std::string& text, bool take_focus) {
  // Gives focus to the next item, so it must come before the input.
  if (take_focus) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(kWidth);
  // Aims at a field 32 high: a font of 16 gets (32 - 16) / 2 = 8 above and below, and a large font
  // never less than 6.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, std::max(6.0f, (32 - ImGui::GetFontSize()) / 2)));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, to_imgui(colours().hint));
  ImGui::InputTextWithHint(id, hint, &text, ImGuiInputTextFlags_Password);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  return ImGui::IsItemDeactivated() && enter_pressed();
}

ExportAction password_dialog(ExportState& fields, bool has_password) {
  export_panel_heading(has_password ? "Password" : "Add a Password");
  export_panel_label(has_password ? "This PDF is saved with a password. You can change it or remove it."
                                  : "People need this password to open the PDF. It’s encrypted with AES-256 when you "
                                    "save.");
  space(12);
  // Puts the caret in the first field when the dialog opens with both fields empty, but doesn't
  // take focus from another item the user has moved to.
  const bool focus = fields.export_password.empty() && fields.export_password_again.empty() &&
                     !ImGui::IsAnyItemActive() && !ImGui::IsAnyItemFocused();
  bool entered =
      password_field("##export-password", has_password ? "New password" : "Password", fields.export_password, focus);
  space(8 - ImGui::GetStyle().ItemSpacing.y);
  // The |= draws the second field even when the first has already answered true; a
  // short-circuiting || would skip it for that frame.
  entered |= password_field("##export-password-again", "Type it again", fields.export_password_again, false);
  if (auto message = password_message(fields.export_password, fields.export_password_again)) {
    space(6);
    paragraph(FontFamily::Proportional, 13, colours().error, *message);
  }
  space(10);
  paragraph(FontFamily::Proportional, 12, colours().secondary,
            "If the password is lost, nobody can open the PDF — not even Norvane.");
  space(16);
  const bool valid = password_entries_valid(fields.export_password, fields.export_password_again);
  const char* primary = has_password ? "Change" : "Protect";
  float left_used = 0;
  if (has_password) {
    const float x0 = ImGui::GetCursorPosX();
    if (danger_button("Remove Password", true).clicked) return {ExportAction::Kind::RemovePassword};
    left_used = ImGui::GetItemRectSize().x + 8;
    // Returns to the left edge of the same line, because button_row measures from there; left_used
    // keeps its buttons clear of this one.
    ImGui::SameLine(0, 0);
    ImGui::SetCursorPosX(x0);
  }
  const int pressed = button_row(primary, valid, left_used);
  if (pressed == 2) return {ExportAction::Kind::Cancel};
  // Enter submits from either field, but only with valid entries; otherwise the dialog stays open.
  if (pressed == 1 || (valid && entered)) return {ExportAction::Kind::SetPassword};
  return {};
}

ExportAction flatten_dialog() {
  export_panel_heading("Make Markup Part of the Page");
  export_panel_label(
      "Saves a copy where highlights, drawings, notes and filled fields are drawn into the pages, so they can’t be "
      "moved, changed or removed. This document stays as it is.");
  space(16);
  const int pressed = button_row("Save Copy…", true, 0);
  if (pressed == 2) return {ExportAction::Kind::Cancel};
  if (pressed == 1 || enter_pressed()) return {ExportAction::Kind::SaveFlattened};
  return {};
}

}  // namespace

// Zero takes the plural form, "Export 0 Images…".
std::string export_images_button_label(std::size_t images) {
  return images == 1 ? std::string("Export 1 Image…") : fmt::format("Export {} Images…", images);
}

ExportAction export_dialogs(ExportDialog dialog, ExportState& fields, std::uint64_t page_count,
                            bool image_export_running, bool has_password) {
  // An empty item of full width holds the self-sizing card at this width whatever the dialog
  // draws.
  ImGui::Dummy(ImVec2(kWidth, 0));
  switch (dialog) {
    case ExportDialog::Compress: return compress_dialog(fields);
    case ExportDialog::Images: return images_dialog(fields, page_count, image_export_running);
    case ExportDialog::Password: return password_dialog(fields, has_password);
    case ExportDialog::Flatten: return flatten_dialog();
  }
  return {};
}

}  // namespace norvane
