/*
 * Draws Edit mode's row from both ends: tool tiles from the left, the current tool's options from
 * the right, and the hint centred in the gap between them. Before drawing, and only with a worker,
 * edit_tool_row lets the redaction marks be checked and takes the answer of an image dialog opened
 * in an earlier frame. The option functions share one RightToLeft, whose right end shrinks with
 * each item, so they must run before the hint is placed. A changed text style goes to the
 * preferences and to an open editor that adds text.
 */
#include "modes/edit/edit_panel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "base/app_state.h"
#include "documents/opening.h"
#include "documents/tabs.h"
#include "modes/edit/edit_fonts.h"
#include "modes/edit/edit_text.h"
#include "modes/edit/image_edit.h"
#include "modes/edit/redaction.h"
#include "modes/edit/text_style.h"
#include "ui/widgets.h"

namespace norvane {

namespace {

struct ToolEntry {
  EditTool tool;
  const char* icon;
  const char* label;
  const char* hover;
};
// The strip shows the tools in this order, left to right.
constexpr ToolEntry kTools[] = {
    {EditTool::Text, "\uE8D2", "Text", "Click text to change it, or click empty space to add text."},
    {EditTool::Image, "\uEB9F", "Image", "Click an image to move, resize or delete it."},
    {EditTool::Whiteout, "\uE75C", "Whiteout", "Drag a box to cover what’s under it."},
    {EditTool::Redact, "\uE8F8", "Redact", "Drag boxes over what must go. Apply removes it from the file."},
};

// Each of the three colours has a lighter shade for the dark theme.
Rgba hint_grey(bool dark) { return dark ? Rgba{197, 197, 197, 255} : Rgba{92, 92, 92, 255}; }
Rgba redact_red(bool dark) { return dark ? Rgba{255, 123, 107, 255} : Rgba{196, 43, 28, 255}; }
Rgba notice_amber(bool dark) { return dark ? Rgba{242, 160, 61, 255} : Rgba{201, 106, 0, 255}; }

// Places the options from the right end of the row towards the left.
struct RightToLeft {
  // `left` stays where the tool strip ends, while `right` moves left with each item; what remains
  // between them is the room for the hint.
  float left, right, top, height;
  // Moves the cursor so that an item `w` wide and `h` high ends at the right edge,
  // centred in the row.
  void place(float w, float h) {
    // With right at 500 and a row 52 high, an item 96 by 32 starts at x 404, 10 below the top, and
    // leaves right at 396: the last 8 are the gap before the next item.
    right -= w;
    ImGui::SetCursorScreenPos(ImVec2(right, top + (height - h) / 2));
    right -= 8;
  }
};

void label_item(RightToLeft& row, FontFamily family, const std::string& text, Rgba colour,
                const char* hover = nullptr) {
  const ImVec2 size = text_size(family, 14, text);
  row.place(size.x, size.y);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  paint_text(ImGui::GetWindowDrawList(), family, 14, at, colour, text);
  // Painted text is no item to ImGui; the dummy of the same size makes it one, so the hover test
  // below has something to refer to.
  ImGui::Dummy(size);
  if (hover && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hover);
}

// The width must be known before the button is drawn, since items are placed by their right edge.
// A label 50 wide with an icon takes 50 + 22 + 24 = 96; one 30 wide without an icon comes to 54
// and is raised to 64.
float plain_width(const char* icon, const char* label) {
  return std::max(64.0f, text_size(FontFamily::Proportional, 14, label).x + (icon ? 22.0f : 0.0f) + 24);
}

void text_options(AppState& app, Doc& doc, RightToLeft& row, bool dark) {
  EditState& edit = doc.edit;
  // While an existing line is being changed its style is only shown, not offered for change: the
  // function returns before the stored style is loaded or any control is drawn.
  if (edit.editor && edit.editor->replace) {
    const TextEditing& e = *edit.editor;
    label_item(row, FontFamily::Proportional, "Return to finish · Esc to cancel", hint_grey(dark));
    // Adds 8 to the usual gap, setting the colour dot 16 away from the key hint.
    row.right -= 8;
    row.place(16, 16);
    const ImVec2 c(ImGui::GetCursorScreenPos().x + 8, ImGui::GetCursorScreenPos().y + 8);
    const Rgba dot{std::uint8_t(std::lround(e.color[0] * 255)), std::uint8_t(std::lround(e.color[1] * 255)),
                   std::uint8_t(std::lround(e.color[2] * 255)), 255};
    ImGui::GetWindowDrawList()->AddCircleFilled(c, 8, to_imgui_u32(dot));
    ImGui::GetWindowDrawList()->AddCircle(c, 8, to_imgui_u32(Rgba{138, 138, 138, 255}), 0, 1);
    ImGui::Dummy(ImVec2(16, 16));
    label_item(row, FontFamily::Semibold,
               fmt::format("{} · {}", font_display_name(e.font), edit_drag_value_format(e.size)),
               widget_palette(dark).text, "The font, size and colour the changed line is written in");
    return;
  }
  // Kept unchanged while the controls edit the copy, so that one comparison at the end tells
  // whether anything was altered in this frame.
  const EditTextStyle loaded = edit_text_style_load(app.shared.prefs, edit.style);
  EditTextStyle style = loaded;
  // Red, Blue, Black from the right: Black ends up leftmost.
  const auto& palette = text_palette();
  // The index is tested before it is lowered, so the unsigned count stops after entry 0 without
  // wrapping.
  for (std::size_t i = palette.size(); i-- > 0;) {
    row.place(36, 44);
    const Rgba c{std::uint8_t(std::lround(palette[i].rgb[0] * 255)), std::uint8_t(std::lround(palette[i].rgb[1] * 255)),
                 std::uint8_t(std::lround(palette[i].rgb[2] * 255)), 255};
    if (color_swatch(c, style.color == i, palette[i].name).clicked) style.color = i;
  }
  row.place(96, ImGui::GetFrameHeight());
  ImGui::SetNextItemWidth(96);
  float size = style.size;
  // Handed to DragFloat as its format. It holds no % conversion, so ImGui shows it as it stands,
  // such as "12.5 pt".
  const std::string shown = edit_drag_value_format(size);
  // AlwaysClamp holds a size typed into the field to 6 to 96 too, not just a dragged one.
  if (ImGui::DragFloat("##edit-size", &size, 0.25f, 6.0f, 96.0f, shown.c_str(), ImGuiSliderFlags_AlwaysClamp))
    style.size = std::clamp(size, 6.0f, 96.0f);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Text size in points");
  row.place(44, 32);
  if (icon_button("\uE8DD", "Bold", 32, style.bold).clicked) style.bold = !style.bold;
  // The order must match the values of TextFamily: the index is cast from the enum to mark the
  // current family and back to it when one is picked.
  const std::vector<std::string> families = {"Sans", "Serif", "Mono"};
  float seg = 4;
  for (const auto& f : families) seg += text_size(FontFamily::Proportional, 14, f).x + 28;
  row.place(seg, 32);
  if (auto picked = segmented_control(families, static_cast<std::size_t>(style.family), 32))
    style.family = static_cast<TextFamily>(*picked);
  // The preferences are written only in a frame that changed something. An open editor for new
  // text takes the font, size and colour at once, so the typing goes on in the new style.
  if (!(style == loaded)) {
    edit_text_style_store(app.shared.prefs, edit.style, style);
    if (edit.editor && !edit.editor->replace) {
      edit.editor->font = text_style_font(style);
      edit.editor->size = style.size;
      edit.editor->color = palette_colour(style.color).rgb;
    }
  }
}

void image_options(AppState& app, Doc& doc, RightToLeft& row) {
  EditState& edit = doc.edit;
  row.place(plain_width("\uE710", "Add Image…"), 32);
  const Response add = plain_button("\uE710", "Add Image…", true);
  if (add.hovered) ImGui::SetTooltip("Put an image file on the page");
  // No dialog opens during automation or while an earlier one is still held. The click only starts
  // it; edit_tool_row picks up the answer in a later frame, so drawing goes on meanwhile.
  if (add.clicked && !app.shared.automation_on && !edit.image_dialog) {
    platform::OpenDialogRequest request;
    request.title = "Choose an image to put on the page";
    request.filters = {{"Images", {"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "webp", "jfif"}}};
    if (auto dialog = platform::FileDialog::open(request))
      edit.image_dialog = std::move(*dialog);
    else
      set_status(doc.status,
                 fmt::format("{} couldn’t be started: {}", platform::file_dialog_program(), dialog.error()));
  }
  if (edit.selection) {
    row.place(plain_width("\uE74D", "Delete"), 32);
    const Response del = plain_button("\uE74D", "Delete", true);
    if (del.hovered) ImGui::SetTooltip("Remove it (Delete)");
    if (del.clicked) edit_delete_image(app.shared, doc);
  }
  // The selection is tested again because a click on Delete just above may have ended it within
  // this frame.
  if (edit.selection) {
    row.place(plain_width("\uE7AD", "Rotate"), 32);
    const Response turn = plain_button("\uE7AD", "Rotate", true);
    if (turn.hovered) ImGui::SetTooltip("Turn 90°");
    if (turn.clicked) edit_rotate_image(app.shared, doc);
  }
}

void redact_options(AppState& app, Doc& doc, RightToLeft& row, bool dark) {
  // Counted once for the whole frame: after a click on Apply or Clear, the items that follow still
  // show the old number until the next frame.
  const std::size_t n = doc.edit.marks.size();
  const char* apply = "Apply Redactions";
  row.place(std::max(80.0f, text_size(FontFamily::Semibold, 14, apply).x + 28), 32);
  const Response applied = danger_button(apply, n > 0);
  // ImGui reports no hover for a disabled item unless asked to, and the tooltip is needed then as
  // well, to say why Apply can't be used yet.
  if (applied.hovered || ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", n > 0 ? "Remove what’s under the boxes" : "Drag boxes over what must go first.");
  if (applied.clicked && n > 0) (void)edit_apply_redactions(app.shared, doc);
  if (n > 0) {
    row.place(plain_width(nullptr, "Clear"), 32);
    if (plain_button(nullptr, "Clear", true).clicked) doc.edit.marks.clear();
    label_item(row, FontFamily::Proportional, edit_marked_count_text(n), hint_grey(dark));
  }
  const SearchState& search = doc.view.search;
  // Offered whenever the page view's search has hits, even with no box drawn yet, so a search
  // alone can supply the marks.
  if (const std::size_t h = search.hits.size(); h > 0) {
    const std::string label = h == 1 ? std::string("Mark 1 Match") : fmt::format("Mark {} Matches", h);
    row.place(plain_width(nullptr, label.c_str()), 32);
    const Response mark = plain_button(nullptr, label.c_str(), true);
    if (mark.hovered) ImGui::SetTooltip("Mark every match of “%s” for removal", search.searched_query.c_str());
    if (mark.clicked) (void)edit_mark_matches(app.shared, doc);
  }
}

}  // namespace

std::string edit_drag_value_format(double size) {
  const double r = std::round(size);
  // Sizes this close to a whole number would otherwise read like "12.0 pt": 11.97 gives "12 pt",
  // while 12.5 falls through and gives "12.5 pt".
  if (std::fabs(size - r) < 0.05) return fmt::format("{} pt", static_cast<long long>(r));
  return fmt::format("{:.1f} pt", size);
}

EditHint edit_hint(const Doc& doc) {
  const EditState& edit = doc.edit;
  switch (edit.tool) {
    case EditTool::Text:
      // The font notice replaces the usual hint only while an editor is open.
      if (edit.editor && edit.font_notice) return {*edit.font_notice, true, "\uE8D2"};
      return {"Click text to change it, or click empty space to add text."};
    case EditTool::Image:
      if (edit.selection) return {"Drag to move, corners to resize."};
      return {"Click an image to move, resize or delete it."};
    case EditTool::Whiteout: return {"Covers what’s under it. To remove text for good, use Redact."};
    case EditTool::Redact:
      return {"Redaction removes what’s under the boxes. Once you save, nobody can get it back.", false, "\uE7BA"};
  }
  return {};
}

void edit_tool_row(AppState& app, Doc& doc) {
  const bool dark = widgets_dark();
  EditState& edit = doc.edit;
  if (app.shared.worker) {
    // Comes before the options are drawn, so the redaction count and the Apply button go by the
    // marks as this check leaves them.
    redaction_marks_check(*app.shared.worker, doc.file, edit, doc.status);
    if (edit.image_dialog) {
      // An answer without a file changes nothing. Of several files only the first is added, on the
      // page that is current when the answer arrives, and a failure goes to the status.
      if (auto chosen = take_dialog_answer(app.shared, edit.image_dialog); chosen && !chosen->empty()) {
        if (auto error =
                edit_add_image(app.shared, doc, chosen->front(), doc.view.current_page, std::nullopt, std::nullopt))
          set_status(doc.status, *error);
      }
    }
  }

  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float row_height = 52;
  const float row_right = start.x + ImGui::GetContentRegionAvail().x;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 0));
  for (const ToolEntry& t : kTools) {
    const bool current = edit.tool == t.tool;
    const std::optional<Rgba> tint = t.tool == EditTool::Redact ? std::optional(redact_red(dark)) : std::nullopt;
    // Sets every tile to the same height in the row, 2 below its top, keeping the x that SameLine
    // left after the previous tile.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, start.y + 2));
    // A click on the current tool does nothing, and without a worker the tool can't change, as the
    // document reference needs one.
    if (tool_tile(t.icon, t.label, t.hover, current, tint).clicked && !current && app.shared.worker)
      edit_set_tool(edit_doc_ref(app.shared, doc), t.tool);
    ImGui::SameLine();
  }
  ImGui::PopStyleVar();
  // The SameLine after the last tile left the cursor at the strip's right end, which is read here
  // before the options move it.
  const float strip_end = ImGui::GetCursorScreenPos().x + 10;

  RightToLeft row{strip_end, row_right, start.y, row_height};
  switch (edit.tool) {
    case EditTool::Text: text_options(app, doc, row, dark); break;
    case EditTool::Image: image_options(app, doc, row); break;
    case EditTool::Whiteout: break;
    case EditTool::Redact: redact_options(app, doc, row, dark); break;
  }

  const EditHint hint = edit_hint(doc);
  const float free = row.right - row.left;
  // A narrower gap gets no hint at all.
  if (free >= 60) {
    const ImVec2 text = text_size(FontFamily::Proportional, 14, hint.text);
    const float icon_w = *hint.icon ? 24.0f : 0.0f;
    // With 400 free, an icon's 24 and text 200 wide, the hint starts 88 in. One too long for the
    // gap starts at its left edge, and the clip cuts it before the options.
    const float x = row.left + std::max(0.0f, (free - icon_w - text.x) / 2);
    const float y = start.y + (row_height - text.y) / 2;
    const Rgba colour = hint.notice ? notice_amber(dark) : hint_grey(dark);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec4 clip(row.left, start.y, row.right, start.y + row_height);
    if (*hint.icon) paint_text(dl, FontFamily::Icons, 15, ImVec2(x + 4, y + 1), colour, hint.icon, &clip);
    paint_text(dl, FontFamily::Proportional, 14, ImVec2(x + icon_w, y), colour, hint.text, &clip);
  }
  // The items were placed by hand, so the cursor is put below the row at its fixed height. The
  // empty dummy makes ImGui count that position in the window's content.
  ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + row_height));
  ImGui::Dummy(ImVec2(0, 0));
}

}  // namespace norvane
