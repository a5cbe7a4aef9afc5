/*
 * Lays out the row of Edit mode: tool tiles from the left, the chosen tool's options from the
 * right, and a hint in the room that remains. edit_tool_row_width sends the option code through a
 * RightToLeft that only measures, so the width and the drawing come from the same place calls and
 * must stay in step. When drawing, a click on a tile takes effect at once, so the options and hint
 * that follow already belong to the new tool. Style changes are made on a copy and stored only if
 * it differs from what was loaded.
 */
#include "modes/edit/edit_tool_row.h"

#include "modes/edit/edit_tool_options.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_state.h"
#include "documents/tabs.h"
#include "modes/edit/edit_fonts.h"
#include "modes/edit/edit_row_layout.h"
#include "modes/edit/edit_text.h"
#include "ui/layout_boxes.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace norvane {

namespace {

struct ToolTile {
  EditTool tool;
  const char* icon;
  const char* label;
  const char* hover;
};
// Drawn left to right in this order. tools_width walks the same table, so an added entry is
// measured as well as drawn.
const ToolTile kTiles[] = {
    {EditTool::Text, "\xEE\xA3\x92", "Text", "Click text to change it, or click empty space to add text."},  // U+E8D2
    {EditTool::Image, "\xEE\xAE\x9F", "Image", "Click an image to move, resize or delete it."},              // U+EB9F
    {EditTool::Whiteout, "\xEE\x9D\x9C", "Whiteout", "Drag a box to cover what’s under it."},                // U+E75C
    {EditTool::Redact, "\xEE\xA3\xB8", "Redact",
     "Drag boxes over what must go. Apply removes it from the file."},  // U+E8F8
};

Rgba notice_amber(bool dark) { return dark ? Rgba{242, 160, 61, 255} : Rgba{201, 106, 0, 255}; }
Rgba redact_red(bool dark) { return dark ? Rgba{255, 123, 107, 255} : Rgba{196, 43, 28, 255}; }

Rgba to_rgba(const std::array<double, 3>& c) {
  // Clamped before scaling because a value outside 0 to 255 wouldn't survive the narrowing to
  // eight bits. 0.5 gives 127.5, which rounds to 128.
  auto ch = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return Rgba{ch(c[0]), ch(c[1]), ch(c[2]), 255};
}

// The text options: the edited line's font and size, or the style of new text.
void text_options(AppState& app, Doc& doc, RightToLeft& row, bool dark) {
  EditState& edit = doc.edit;
  // For a line being replaced the row only shows the style the line will be written in and returns
  // before the style controls; an editor on new text goes on to them.
  if (edit.editor && edit.editor->replace) {
    const TextEditing& e = *edit.editor;
    const char* hint = "Return to finish · Esc to cancel";
    const float hint_w = text_size(FontFamily::Proportional, 14, hint).x;
    if (row.place(hint_w, 20))
      paint_text(ImGui::GetWindowDrawList(), FontFamily::Proportional, 14, ImGui::GetCursorScreenPos(), hint_grey(dark),
                 hint);
    // Moved outside the place calls, so the gap counts in a measuring row as well.
    row.right -= 8;  // the space before the dot
    if (row.place(16, 16)) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + 8, at.y + 8), 8, to_imgui_u32(to_rgba(e.color)));
      ImGui::GetWindowDrawList()->AddCircle(ImVec2(at.x + 8, at.y + 8), 8, to_imgui_u32(Rgba{138, 138, 138, 255}), 0,
                                            1);
    }
    const std::string label = fmt::format("{} · {}", font_display_name(e.font), edit_drag_value_format(e.size));
    const float label_w = text_size(FontFamily::Semibold, 14, label).x;
    if (!row.place(label_w, 20)) return;
    // Gives the painted label an item of its own: its corner positions the text, and its area
    // answers the hover test.
    ImGui::InvisibleButton("##edited-line-style", ImVec2(label_w, 20));
    paint_text(ImGui::GetWindowDrawList(), FontFamily::Semibold, 14, ImGui::GetItemRectMin(),
               dark ? Rgba{243, 243, 243, 255} : Rgba{27, 27, 27, 255}, label);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "The font, size and colour the changed line is written in");
    return;
  }
  // `loaded` stays untouched as the yardstick; the controls below change only `style`, and the two
  // are compared at the end.
  const EditTextStyle loaded = edit_text_style_load(app.shared.prefs, edit.style);
  EditTextStyle style = loaded;
  const auto& palette = text_palette();
  // The index is tested before it is lowered, so an unsigned count can reach entry 0 and stop
  // without wrapping round.
  for (std::size_t i = palette.size(); i-- > 0;) {  // Red, Blue, Black: Black leftmost
    if (row.place(36, 44) && color_swatch(to_rgba(palette[i].rgb), style.color == i, palette[i].name).clicked)
      style.color = i;
  }
  if (row.place(80, ImGui::GetFrameHeight())) {
    ImGui::SetNextItemWidth(80);
    // A whole size is shown as "12 pt" and a broken one as "12.5 pt".
    const std::string format = std::fabs(style.size - std::round(style.size)) < 0.05f ? "%.0f pt" : "%.1f pt";
    // AlwaysClamp holds typed values to 6 through 96 too, not only dragged ones.
    ImGui::DragFloat("##edit-text-size", &style.size, 0.25f, 6, 96, format.c_str(), ImGuiSliderFlags_AlwaysClamp);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Text size in points");
  }
  if (row.place(44, 32) && icon_button("\xEE\xA3\x9D", "Bold", 32, style.bold).clicked)  // U+E8DD
    style.bold = !style.bold;
  const std::vector<std::string> families = {"Sans", "Serif", "Mono"};
  // Text widths of 30, 32 and 35 make 4 + 97 + 3 × 28 = 185. The loop that notes the boxes uses
  // the same 28 per segment and starts 2 in, half the frame.
  float seg_w = 4;  // the control's frame
  for (const std::string& f : families) seg_w += text_size(FontFamily::Proportional, 14, f).x + 28;
  if (row.place(seg_w, 32)) {
    // Taken before the control is drawn, since drawing it moves the cursor on.
    float x = ImGui::GetCursorScreenPos().x + 2;
    const float y = ImGui::GetCursorScreenPos().y;
    // The family's number doubles as the index into `families`, so that list has to keep the order
    // of TextFamily.
    const auto chosen = static_cast<std::size_t>(style.family);
    if (auto picked = segmented_control(families, chosen, 32)) style.family = static_cast<TextFamily>(*picked);
    for (std::size_t i = 0; i < families.size(); ++i) {
      const float w = text_size(FontFamily::Proportional, 14, families[i]).x + 28;
      note_layout_box((i == chosen ? "option-selected " : "option ") + families[i], ImVec2(x, y + 2),
                      ImVec2(x + w, y + 30));
      x += w;
    }
  }
  // Keeps the preferences from being written on every frame. A measuring row also ends here, as
  // none of its controls are drawn to change the style.
  if (style == loaded) return;
  edit_text_style_store(app.shared.prefs, edit.style, style);
  // Text being added follows the new style at once. Its origin stays where the click put it, even
  // when the size changes.
  if (edit.editor && !edit.editor->replace) {
    edit.editor->font = text_style_font(style);
    edit.editor->size = style.size;
    edit.editor->color = palette_colour(style.color).rgb;
  }
}

// The hint line, centred in what is left of the row when that is at least 60 points.
void hint_line(Doc& doc, float left, float right, float top, float height, bool dark) {
  if (right - left < 60) return;
  const char* icon = nullptr;
  std::string text;
  Rgba colour = hint_grey(dark);
  switch (doc.edit.tool) {
    case EditTool::Text:
      // The notice outranks the general hint only while an editor is open; a notice left without
      // one isn't shown.
      if (doc.edit.editor && doc.edit.font_notice) {
        icon = "\xEE\xA3\x92";  // U+E8D2
        text = *doc.edit.font_notice;
        colour = notice_amber(dark);
      } else {
        text = "Click text to change it, or click empty space to add text.";
      }
      break;
    case EditTool::Image:
    case EditTool::Whiteout:
    case EditTool::Redact: {
      const EditHint hint = edit_content_hint(doc);
      text = hint.text;
      // An empty icon string leaves `icon` null, so no room is set aside for it.
      if (*hint.icon) icon = hint.icon;
      break;
    }
  }
  // A hint too long for its room is cut after a word; one whose first word does not fit
  // is left out, its icon with it.
  const std::string shown = fit_line(14, text, right - left - (icon ? 24 : 0));
  if (shown.empty()) return;
  const float text_w = text_size(FontFamily::Proportional, 14, shown).x;
  const float total = text_w + (icon ? 24 : 0);
  // For a room from 300 to 700 and a text 176 wide with an icon, the total is 200: the icon starts
  // at 400 and the text at 424. The max keeps the start from falling left of the room.
  float x = left + std::max(0.0f, (right - left - total) / 2);
  const float y = top + (height - 18) / 2;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec4 clip(left, top, right, top + height);
  if (icon) {
    paint_text(dl, FontFamily::Icons, 15, ImVec2(x, y + 1), colour, icon, &clip);
    x += 24;
  }
  paint_text(dl, FontFamily::Proportional, 14, ImVec2(x, y), colour, shown, &clip);
  whole_text_tooltip(shown, text, ImVec2(x, y), ImVec2(x + text_w, y + 18));
}

// The tools' width and the chosen tool's options' width, as the row lays them out.
float tools_width(const Doc& doc) {
  // Repeats the spacing edit_tool_row uses, 2 after each tile and 10 before the options; change
  // one and the other must follow.
  float w = 0;
  for (const ToolTile& t : kTiles) w += tool_tile_width(t.label, doc.edit.tool == t.tool) + 2;
  return w + 10;  // the space before the options
}

float options_width(AppState& app, Doc& doc) {
  // Starts at 0 and moves left with each item, so the width is the negated end: an edge at -320
  // means 320. Nothing is painted, so the colour scheme passed below doesn't matter.
  RightToLeft row{0, 0, 0, true};
  if (doc.edit.tool == EditTool::Text)
    text_options(app, doc, row, false);
  else
    row.right = edit_content_options(app, doc, row);
  return -row.right;
}

}  // namespace

std::string edit_drag_value_format(double size) {
  const double r = std::round(size);
  // Sizes that one decimal would print as a whole number lose it: 11.96 gives "12 pt" rather than
  // "12.0 pt", while 12.5 keeps its decimal.
  if (std::fabs(size - r) < 0.05) return fmt::format("{} pt", static_cast<long long>(r));
  return fmt::format("{:.1f} pt", size);
}

float edit_tool_row_width(AppState& app, Doc& doc) { return tools_width(doc) + options_width(app, doc); }

void edit_tool_row(AppState& app, Doc& doc) {
  if (!app.shared.worker) return;
  // Done before anything is laid out, so a picture or mark that changes here already counts in
  // this frame's options and hint.
  edit_content_poll(app, doc);
  const bool dark = widgets_dark();
  // The row takes the panel's whole height, from the panel's left padding to its right
  // one: the tools centred on the first 52 points (on the whole panel, at least 52 high,
  // when it has one line), and the options at the right end of the first line or of the
  // second.
  const bool two_lines = tool_row_two_lines();
  const ImVec2 panel = ImGui::GetWindowPos();
  const float panel_h = std::max(ImGui::GetWindowHeight(), kToolRowLine);
  const float height = two_lines ? kToolRowLine : panel_h;
  const ImVec2 origin(ImGui::GetCursorScreenPos().x, panel.y);
  const float width = ImGui::GetContentRegionAvail().x;
  // Passing false replaces the current clip rectangle instead of narrowing it, which lets the row
  // use the window's padding. This push and the PushID below are undone at the end, so no return
  // may come between.
  ImGui::PushClipRect(ImVec2(panel.x, panel.y), ImVec2(panel.x + ImGui::GetWindowWidth(), panel.y + panel_h), false);
  ImGui::PushID("edit-tools");
  float x = origin.x;
  for (const ToolTile& t : kTiles) {
    // Set for every tile because ImGui would otherwise put the next item on a new line.
    ImGui::SetCursorScreenPos(ImVec2(x, origin.y + (height - 48) / 2));
    // Read before the tile is drawn, so on the frame of a click the old tile still looks chosen.
    // edit_set_tool may also leave the tool as it was, when the open text is refused.
    const bool selected = doc.edit.tool == t.tool;
    std::optional<Rgba> tint = t.tool == EditTool::Redact ? std::optional(redact_red(dark)) : std::nullopt;
    Response r = tool_tile(t.icon, t.label, t.hover, selected, tint);
    if (r.clicked && !selected) edit_set_tool(edit_doc_ref(app.shared, doc), t.tool);
    x = r.max.x + 2;
  }
  // Left edge of the hint's room beside the tools. With two lines, that room is weighed against
  // the one left of the options: if the row runs from 0 to 600, the tools end at 380 and the
  // options begin at 250, then 220 is less than 250 and the hint goes on the second line.
  const float options_left = x + 10;
  const float options_top = two_lines ? origin.y + kToolRowLine : origin.y;
  const float options_h = two_lines ? kToolRowSecondLine : height;
  RightToLeft row{origin.x + width, options_top, options_h};
  if (doc.edit.tool == EditTool::Text)
    text_options(app, doc, row, dark);
  else
    row.right = edit_content_options(app, doc, row);
  // If no option took any room, row.right is still at the row's end and no box is noted.
  if (row.right + 8 < origin.x + width)
    note_layout_box("options", ImVec2(row.right + 8, options_top), ImVec2(origin.x + width, options_top + options_h));
  // The hint in the larger room: beside the tools, or beside the options on their line.
  if (!two_lines || origin.x + width - options_left >= row.right - origin.x)
    hint_line(doc, options_left, two_lines ? origin.x + width : row.right, origin.y, height, dark);
  else
    hint_line(doc, origin.x, row.right, options_top, options_h, dark);
  ImGui::PopID();
  ImGui::PopClipRect();
}

}  // namespace norvane
