/*
 * Draws the open text box as a live, multi-line ImGui input field laid over its page, so text is
 * typed at the place and size it has there. Each call works out the field from the box's markup
 * and the page's scale, lets ImGui edit the markup's contents in place, then paints a border
 * around it. The call belongs inside an ImGui window, once per frame, since the focus handling
 * counts frames. Enter hands the box to annotate_commit_text_box as the last step.
 */
#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/app_state.h"
#include "modes/annotate/editing.h"
#include "modes/annotate/markup_lines.h"
#include "modes/annotate/markup_paint.h"
#include "modes/annotate/page_editors.h"

namespace norvane {

void annotate_typing_box(AppShared& app, Doc& doc, const PageArea& area) {
  if (!doc.annotate.text_box) return;
  TextBoxEditor& box = *doc.annotate.text_box;
  const PageSlot* slot = slot_of_page(area.slots, box.page);
  // With no slot for its page the box is not drawn, but it stays open with its text.
  if (!slot) return;
  const float s = slot->scale;
  const ImVec2 at = page_to_screen(*slot, box.markup.rect[0], box.markup.rect[3]);
  const float font_px = std::max(box.markup.text_size * s, 1.0f);
  // At scale 1.5 the margin is 3 pixels; with text size 12 and two lines the field is 2 * 18 + 2 *
  // 3 = 42 pixels high.
  const float margin = std::clamp(std::round(2 * s), -128.0f, 127.0f);
  const bool dark = app.gui && app.gui->dark();
  const Rgba colour = markup_paint_colour(box.markup.colour);

  ImGui::PushID("annotate-typing");
  ImGui::PushID(static_cast<int>(doc.file.id));
  if (app.gui) app.gui->push_font(FontFamily::Proportional, font_px);
  ImFont* font = ImGui::GetFont();
  const std::string& text = box.markup.contents;
  // Empty text is measured as one "M", so a new box has a width to type in.
  const ImVec2 laid = font->CalcTextSizeA(font_px, FLT_MAX, 0, text.empty() ? "M" : text.c_str());
  const float line_h = font_px;
  const float lines = static_cast<float>(markup_text_lines(text).size());
  const ImVec2 size(laid.x + 4 * s + 8, std::max(lines, 1.0f) * line_h + 2 * margin);

  ImGui::SetCursorScreenPos(at);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(margin, margin));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(colour.r, colour.g, colour.b, 255));
  // Must be taken inside both PushID scopes: the ID stack is part of the hash, and elsewhere the
  // result would not equal the input field's own ID.
  const ImGuiID id = ImGui::GetID("##typing");
  const bool had_focus = ImGui::GetActiveID() == id;
  // Focus applies to the next widget, so this has to stay directly before the input. It is asked
  // for in the first two frames and again whenever the field was not active.
  if (box.frames < 2 || !had_focus) ImGui::SetKeyboardFocusHere();
  // Enter alone commits the box; Shift+Enter starts a new line.
  const bool shift = ImGui::GetIO().KeyShift;
  const ImGuiInputTextFlags flags =
      ImGuiInputTextFlags_NoHorizontalScroll |
      (shift ? 0 : ImGuiInputTextFlags_CtrlEnterForNewLine | ImGuiInputTextFlags_EnterReturnsTrue);
  // While Shift is down EnterReturnsTrue is off, so Enter goes into the text as a line break, and
  // `!shift` keeps that edit from counting as a commit.
  const bool entered = ImGui::InputTextMultiline("##typing", &box.markup.contents, size, flags) && !shift;
  // The counts match the pushes above: two colours and three style variables.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  if (app.gui) app.gui->pop_font();
  ImGui::PopID();
  ImGui::PopID();
  box.frames += 1;

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 border = dark ? IM_COL32(59, 179, 160, 255) : IM_COL32(31, 138, 122, 255);
  dl->AddRect(ImVec2(at.x - 2, at.y - 2), ImVec2(at.x + size.x + 2, at.y + size.y + 2), border, 2, 0, 1);
  // Comes last because `box` refers into doc.annotate.text_box, which the commit is free to
  // change.
  if (entered) annotate_commit_text_box(app, doc);
}

}  // namespace norvane
