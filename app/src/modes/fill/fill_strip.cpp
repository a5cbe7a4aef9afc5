/*
 * Draws the Fill & Sign row anew each frame and turns its clicks into changes of the document's
 * FillState. fill_tool_row first passes on a waiting status, then draws the tool tiles, the
 * options beside them through fill_panel, and last the signature window. A placed item takes over
 * the options until it is written or deleted. Choosing a tool goes through fill_commit_pending
 * instead of setting the tool here. The helpers paint text themselves and then reserve its space,
 * so the layout depends on the order of the calls.
 */
#include "modes/fill/fill_strip.h"

#include <algorithm>
#include <cfloat>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_state.h"
#include "base/prefs_extra.h"
#include "documents/tabs.h"
#include "modes/fill/fill_form.h"
#include "modes/fill/fill_page.h"
#include "modes/fill/fill_place.h"
#include "modes/fill/sig_tiles.h"
#include "modes/fill/sig_window.h"
#include "ui/widgets.h"

namespace norvane {

namespace {

struct ToolEntry {
  FillTool tool;
  const char* glyph;
};
// Drawn in this order. Fill has to stay first: fill_tool_row starts the line with it and puts the
// other tiles beside the one before.
constexpr ToolEntry kTools[] = {{FillTool::Fill, "\xEE\xA2\xAC"},   // U+E8AC
                                {FillTool::Text, "\xEE\xA3\x92"},   // U+E8D2
                                {FillTool::Check, "\xEE\x9C\xBE"},  // U+E73E
                                {FillTool::Date, "\xEE\x9E\x87"},   // U+E787
                                {FillTool::Sign, "\xEE\xB9\x96"}};  // U+EE56

Rgba secondary(bool dark) { return dark ? Rgba{197, 197, 197, 255} : Rgba{92, 92, 92, 255}; }

// A caption; one that runs past `row_right` is cut after a word, its whole text a tooltip.
void caption(const char* text, float row_right = FLT_MAX) {
  const float h = 32;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // FLT_MAX means no limit, and the text is then shown whole without being measured against the
  // row.
  const std::string shown = row_right < FLT_MAX ? fit_line(14, text, row_right - at.x) : std::string(text);
  const ImVec2 ts = text_size(FontFamily::Proportional, 14, shown);
  paint_text(ImGui::GetWindowDrawList(), FontFamily::Proportional, 14, ImVec2(at.x, at.y + (h - ts.y) / 2),
             secondary(widgets_dark()), shown);
  whole_text_tooltip(shown, text, at, ImVec2(at.x + ts.x, at.y + h));
  // Painting into the draw list doesn't move the layout cursor, so this reserves the space for the
  // next widget.
  ImGui::Dummy(ImVec2(ts.x, h));
}

// The hint in what is left of the row, cut after a word when it does not fit.
void hint(const char* text, float row_right) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float room = row_right - at.x;
  // With less than 60 points left nothing is drawn and no space is taken.
  if (room < 60) return;
  const std::string shown = fit_line(13, text, room);
  const ImVec2 ts = text_size(FontFamily::Proportional, 13, shown);
  paint_text(ImGui::GetWindowDrawList(), FontFamily::Proportional, 13, ImVec2(at.x, at.y + (32 - ts.y) / 2),
             secondary(widgets_dark()), shown);
  whole_text_tooltip(shown, text, at, ImVec2(at.x + ts.x, at.y + 32));
  // Takes the rest of the row, not just the text's width, so the hint has to be the last thing in
  // it.
  ImGui::Dummy(ImVec2(room, 32));
}

// The box stays white with dark widgets too; only its border follows the theme. The picture is
// fitted into the inner 88 by 28 points. Without a texture the box stays empty but keeps its size,
// so the row doesn't shift.
void preview(Gui* gui, const Sig& sig) {
  const bool dark = widgets_dark();
  const ImVec2 min = ImGui::GetCursorScreenPos(), max(min.x + 104, min.y + 36);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, IM_COL32_WHITE, 6);
  dl->AddRect(min, max, to_imgui_u32(dark ? Rgba{56, 56, 56, 255} : Rgba{227, 227, 227, 255}), 6, 0, 1);
  if (auto t = sig_texture(gui, sig); t && t->texture) {
    const FitBox box =
        fit_picture(ImVec2(min.x + 8, min.y + 4), ImVec2(max.x - 8, max.y - 4), t->picture->width, t->picture->height);
    dl->AddImage(t->texture.id(), box.min, box.max);
  }
  ImGui::Dummy(ImVec2(104, 36));
}

void fill_panel(AppState& app, Doc& doc, float row_right) {
  FillState& fill = doc.fill;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
  const float top = ImGui::GetCursorPosY();
  // Puts the next widget on the same line and back at the row's top, so that widgets of different
  // heights don't push each other down.
  auto next = [&] { ImGui::SameLine(0, 8), ImGui::SetCursorPosY(top); };
  if (fill.placed) {
    FillDocRef ref = fill_doc_ref(app.shared, doc);
    // This clears fill.placed at once, while the other buttons are still drawn in this frame. That
    // is why Rotate checks the item again before turning it.
    if (accent_button(nullptr, "Done", true).clicked) fill_commit_placed_item(ref);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Place it on the page (Enter)");
    next();
    if (plain_button(nullptr, "Delete", true).clicked) fill.placed.reset();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Remove it (Delete)");
    next();
    if (plain_button("\xEE\x9E\xAD", "Rotate", true).clicked && fill.placed) placed_item_quarter_turn(*fill.placed);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Turn 90°");
    next();
    hint("Drag to move, corners to resize, the circle to turn.", row_right);
    // ImGui needs each pushed style variable popped, so this early return does it as the normal
    // end does.
    ImGui::PopStyleVar();
    return;
  }
  const char* tool_hint = fill_tool_hint(fill.tool);
  switch (fill.tool) {
    case FillTool::Text:
    case FillTool::Check:
    case FillTool::Date: {
      const std::size_t current = std::min<std::size_t>(fill.text_size, 2);
      // Acts only on a real change, so the preference isn't set again when the current size is
      // clicked.
      if (auto picked = segmented_control({"S", "M", "L"}, current, 32); picked && *picked != current) {
        fill.text_size = *picked;
        set_extra_number(app.shared.prefs, "fill.size", *picked);
      }
      next();
      caption("Size");
      break;
    }
    case FillTool::Sign:
      if (plain_button(nullptr, fill.picked_sig ? "Change…" : "Choose Signature…", true).clicked)
        fill.sig_window = SigWindow::Chooser;
      if (fill.picked_sig) {
        next();
        caption("Click where it goes");
        next();
        preview(app.shared.gui, *fill.picked_sig);
        // The caption already tells the user to click, and the general hint would still ask for a
        // signature to be chosen.
        tool_hint = nullptr;
      }
      break;
    case FillTool::Fill: {
      // Counts the kinds declared before PushButton, so the order of FormFieldKind decides what is
      // fillable. A new kind has to go on the right side of it.
      std::size_t count = 0;
      if (app.shared.worker)
        for (const FormField& f : *fill_form_fields(fill_doc_ref(app.shared, doc)))
          if (f.kind < FormFieldKind::PushButton) ++count;
      caption(fill_field_caption(count).c_str(), row_right);
      // The caption for no fields already points to the Text tool, so a hint to click a field
      // would contradict it.
      if (count == 0) tool_hint = nullptr;
      break;
    }
  }
  if (tool_hint) {
    next();
    hint(tool_hint, row_right);
  }
  ImGui::PopStyleVar();
}

}  // namespace

// Zero gets a whole sentence instead of a number, which is why fill_panel lets this caption be cut
// at the row's end.
std::string fill_field_caption(std::size_t fields) {
  if (fields == 0) return "No fields in this PDF: use Text to type anywhere.";
  if (fields == 1) return "1 field";
  return fmt::format("{} fields", fields);
}

// Serves both as the tile's tooltip and as the hint in the row. The empty string after the switch
// covers a value outside the enum.
const char* fill_tool_hint(FillTool tool) {
  switch (tool) {
    case FillTool::Fill: return "Click a field and type. Tab goes to the next field.";
    case FillTool::Text: return "Click anywhere to type, for forms without fields.";
    case FillTool::Check: return "Click to place a check mark.";
    case FillTool::Date: return "Click to place today’s date.";
    case FillTool::Sign: return "Choose a signature, then click where it goes.";
  }
  return "";
}

void fill_tool_row(AppState& app, Doc& doc) {
  FillState& fill = doc.fill;
  // Handled before the worker check, so the message gets out without a worker too. The reset is
  // needed because a moved-from optional still counts as set and would be shown again next frame.
  if (fill.pending_status) {
    set_status(doc.status, std::move(*fill.pending_status));
    fill.pending_status.reset();
  }
  if (!app.shared.worker) return;
  // The content region is relative to the window, while the helpers compare with screen positions,
  // so the window's position is added.
  const float row_right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  // The 48-point tiles are centred on the panel's whole height, margins included, so
  // that they fit the 52-point panel whole; the 32-point options are centred beside them.
  const float panel_h = ImGui::GetWindowHeight();
  // A 52-point panel gives 2 points above the tiles; one lower than 48 gives 0 instead of a
  // negative offset.
  const float top = std::max(0.0f, (panel_h - 48) / 2);
  // The false keeps this from being cut down to the current clip rectangle, which would trim tiles
  // reaching into the margins.
  ImGui::PushClipRect(ImGui::GetWindowPos(),
                      ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowWidth(), ImGui::GetWindowPos().y + panel_h),
                      false);
  ImGui::SetCursorPosY(top);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 8);
  for (const ToolEntry& t : kTools) {
    if (t.tool != FillTool::Fill) ImGui::SameLine(0, 2), ImGui::SetCursorPosY(top);
    // No tooltip under Sign while the signature window it opened lies there.
    const bool window_below = t.tool == FillTool::Sign && fill.sig_window != SigWindow::Closed;
    const Response r = tool_tile(t.glyph, fill_tool_name(t.tool), window_below ? nullptr : fill_tool_hint(t.tool),
                                 fill.tool == t.tool);
    // Stored before sig_window_ui runs below, so the rectangle is this frame's.
    if (t.tool == FillTool::Sign) fill.sign_button_rect = {r.min.x, r.min.y, r.max.x, r.max.y};
    if (r.clicked) fill_commit_pending(fill_doc_ref(app.shared, doc), t.tool);
  }
  ImGui::SameLine(0, 16);
  // Half of 48 − 32, which centres the 32-point options on the tiles.
  ImGui::SetCursorPosY(top + 8);
  fill_panel(app, doc, row_right);
  ImGui::PopClipRect();
  // Called after the clip rectangle is popped, so the panel's bounds don't apply to the window.
  sig_window_ui(app, doc);
}

}  // namespace norvane
