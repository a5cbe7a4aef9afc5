#include "modes/edit/edit_page.h"

#include "modes/edit/edit_tools_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/app_state.h"
#include "documents/tabs.h"
#include "modes/edit/edit_fonts.h"
#include "modes/edit/edit_text.h"
#include "modes/edit/redaction.h"
#include "ui/draw.h"
#include "ui/extra_fonts.h"
#include "ui/fonts.h"
#include "ui/frame_keys.h"
#include "ui/theme.h"
#include "view/view_geometry.h"

namespace norvane {

namespace {

Rgba accent_colour(bool dark_ui) { return dark_ui ? Rgba{59, 179, 160, 255} : Rgba{31, 138, 122, 255}; }

std::uint8_t channel(double c) {
  const double v = std::clamp(std::isnan(c) ? 0.0 : c, 0.0, 1.0) * 255;
  return static_cast<std::uint8_t>(std::lround(v));
}

// The Text tool: a click on a page opens the editor there; a click beside every page
// commits what is typed.
bool text_tool_input(AppShared& shared, Doc& doc, const PageArea& area, const AreaResponse& response) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool known = ImGui::IsMousePosValid();
  const PageSlot* slot = known ? page_slot_containing(area.slots, io.MousePos.x, io.MousePos.y) : nullptr;
  if (response.hovered && slot) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  if (!response.clicked) return false;
  EditDocRef ref = edit_doc_ref(shared, doc);
  if (!slot) {
    edit_commit_text(ref);
    return false;
  }
  const ImVec2 p = screen_to_page(*slot, io.MousePos.x, io.MousePos.y);
  edit_begin_text_at(ref, slot->page, p.x, p.y, false);
  return true;
}

// The editor over its page, while the page is laid out.
void inline_editor(AppShared& shared, Doc& doc, const PageArea& area) {
  TextEditing& e = *doc.edit.editor;
  const PageSlot* slot = slot_of_page(area.slots, e.page);
  if (!slot) return;
  Gui* gui = shared.gui;
  const float scale = slot->scale;
  const float size_px = editor_font_px(e.size, scale);
  ImFont* face = gui ? editor_face(*gui, e.font) : nullptr;
  ImFont* font = face ? face : (gui ? gui->font(FontFamily::Proportional, size_px) : ImGui::GetFont());
  const ImU32 text_colour = IM_COL32(channel(e.color[0]), channel(e.color[1]), channel(e.color[2]), 255);
  const std::string shown = e.text.empty() ? std::string(" ") : e.text;
  const ImVec2 laid = font->CalcTextSizeA(size_px, FLT_MAX, 0, shown.c_str());
  const ImVec2 anchor = page_to_screen(*slot, static_cast<float>(e.origin[0]), static_cast<float>(e.origin[1]));
  const std::optional<double> replace_w = e.replace ? std::optional(e.replace->x1 - e.replace->x0) : std::nullopt;
  const ViewRect box = editor_box(anchor, scale, size_px, laid, replace_w);
  const float left = box.min_x, top = box.min_y, width = box.width(), height = box.height();

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool dark_ui = gui && gui->dark();
  dl->AddRectFilled(ImVec2(left, top), ImVec2(left + width, top + height),
                    col(e.replace ? Rgba{255, 255, 255, 255} : Rgba{150, 150, 150, 150}), 2);
  dl->AddRect(ImVec2(left - 0.75f, top - 0.75f), ImVec2(left + width + 0.75f, top + height + 0.75f),
              col(accent_colour(dark_ui)), 2, 0, 1.5f);

  // The field is a child area of its own, so the pointer over it reaches the text and
  // not the page area beneath. Each editor has its own id.
  ImGui::PushID("edit-text");
  ImGui::PushID(static_cast<int>(doc.file.id));
  char key[96];
  std::snprintf(key, sizeof key, "%llu:%a:%a:%d", static_cast<unsigned long long>(e.page), e.origin[0], e.origin[1],
                e.replace ? 1 : 0);
  ImGui::PushID(key);
  ImGui::SetCursorScreenPos(ImVec2(left, top));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3, 2));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, text_colour);
  bool deactivated = false, escaped = false;
  if (ImGui::BeginChild(
          "##editor-area", ImVec2(width, height), false,
          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground)) {
    if (gui) gui->push_font(font, size_px);
    if (e.focus_frames > 0) {
      ImGui::SetKeyboardFocusHere();
      e.focus_frames -= 1;
    }
    // The box is as wide as the text when the frame starts: the toolkit's own scrolling,
    // made when several characters came in one frame (a paste), is undone, so the start
    // of the text stays in view.
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetID("##editor"))) state->ScrollX = 0;
    ImGui::SetNextItemWidth(width - 6);
    ImGui::InputText("##editor", &e.text);
    deactivated = ImGui::IsItemDeactivated();
    escaped = deactivated && frame_keys().take_any(SDL_SCANCODE_ESCAPE);
    if (gui) gui->pop_font();
  }
  ImGui::EndChild();
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(3);
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  if (escaped) {
    edit_reset_state(doc.edit);
  } else if (deactivated) {
    edit_commit_text(edit_doc_ref(shared, doc));
  }
}

}  // namespace

float editor_font_px(double size, float scale) { return std::clamp(static_cast<float>(size) * scale, 4.0f, 400.0f); }

ViewRect editor_box(ImVec2 anchor, float scale, float size_px, ImVec2 laid, std::optional<double> replace_width) {
  const float row = size_px;  // the toolkit's line height of a font at this size
  const float left = anchor.x - 3, top = anchor.y - 0.78f * row - 2;
  float width = std::max(laid.x + 24, 80 * std::min(scale, 2.0f));
  if (replace_width) width = std::max(width, static_cast<float>(*replace_width * scale + 6));
  const float height = std::max(laid.y, size_px) + 4;
  return ViewRect{left, top, left + width, top + height};
}

ImFont* editor_face(Gui& gui, const std::string& standard_font) {
  const std::string family = "norva-" + standard_font;
  if (ImFont* f = extra_font(gui, family)) return f;
  static std::mutex mutex;
  static std::set<std::string> tried;
  std::lock_guard lock(mutex);
  if (!tried.insert(family).second) return nullptr;
  // A face that can't be found or read leaves the default font; it isn't tried again.
  if (auto file = find_font_file({editor_face_query(standard_font)})) {
    if (add_extra_font(gui, family, std::move(file->bytes))) gui.request_repaint();
  }
  return nullptr;
}

bool edit_page_input(AppShared& shared, Doc& doc, const PageArea& area, const AreaResponse& response) {
  if (!shared.worker) return false;
  if (doc.edit.selection && doc.edit.selection->rev != doc.file.version) doc.edit.selection.reset();
  switch (doc.edit.tool) {
    case EditTool::Text: return text_tool_input(shared, doc, area, response);
    case EditTool::Image:
    case EditTool::Whiteout:
    case EditTool::Redact: return edit_tools_input(shared, doc, area, response);
  }
  return false;
}

void edit_overlays(AppShared& shared, Doc& doc, const PageArea& area) {
  // A click of the Text tool that waits for its page's objects opens its editor once
  // they are in; the typing waits for that editor meanwhile.
  if (shared.worker) {
    edit_line_click_poll(edit_doc_ref(shared, doc));
    if (doc.edit.line_click && shared.gui) shared.gui->hold_typing();
  }
  // The redaction marks, the box being drawn and the image outlines come first.
  edit_tools_overlays(shared, doc, area);
  if (doc.edit.editor && shared.worker) inline_editor(shared, doc, area);
}

}  // namespace norvane
