#include "modes/fill/fill_page.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "base/app_state.h"
#include "documents/tabs.h"
#include "modes/fill/fill_form.h"
#include "ui/frame_keys.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "view/view_geometry.h"
#include "view/view_layout.h"

namespace norvane {

namespace {

ImU32 col(Rgba c) { return to_imgui_u32(c); }

Rgba accent_colour(bool dark_ui) { return dark_ui ? Rgba{59, 179, 160, 255} : Rgba{31, 138, 122, 255}; }

// A kind that gets a mark on the page: every kind below Other but push buttons.
bool marked_kind(FormFieldKind kind) { return kind < FormFieldKind::Other && kind != FormFieldKind::PushButton; }

// Typing moves on to the next (or, backwards, the previous) text field that can be
// changed, in reading order and round at the ends.
void move_typing(FillDocRef fill, Doc& doc, bool backwards) {
  const FieldTyping& t = *fill.fill.field_typing;
  const WidgetRef from{t.page, t.annot};
  fill_commit_field_text(fill);
  const FormFieldsRef fields = fill_form_fields(fill);
  std::vector<const FormField*> order;
  for (const FormField& f : *fields)
    if (f.kind == FormFieldKind::Text && !f.read_only) order.push_back(&f);
  if (order.empty()) return;
  const std::size_t n = order.size();
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (order[i]->page == from.page && order[i]->annot == from.annot) {
      k = i;
      break;
    }
  }
  const FormField& next = *order[backwards ? (k + n - 1) % n : (k + 1) % n];
  scroll_rect_into_view(doc.view, doc.file.info.pages, next.page, next.x0, next.y0, next.x1, next.y1);
  fill_begin_field(fill, WidgetRef{next.page, next.annot});
}

// The typing box over the field being typed into, while its page is laid out.
void typing_box(AppShared& shared, Doc& doc, FillDocRef fill, const PageArea& area) {
  FieldTyping& t = *doc.fill.field_typing;
  const PageSlot* slot = slot_of_page(area.slots, t.page);
  if (!slot) return;
  const bool dark_pages = doc.view.dark_render;
  const bool dark_ui = shared.gui && shared.gui->dark();
  const ViewRect r = page_rect_to_screen(*slot, t.x0, t.y0, t.x1, t.y1);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y),
                    col(dark_pages ? Rgba{32, 32, 32, 255} : Rgba{255, 255, 255, 255}));

  const float font_px = std::max(t.size * slot->scale, 4.0f);
  const float margin = std::clamp(round_half_away(2 * slot->scale), 1.0f, 60.0f);
  // The box is a child area of its own, so the pointer over it reaches the text edit
  // and not the page area beneath.
  ImGui::PushID("fill-field");
  ImGui::PushID(static_cast<int>(doc.file.id));
  ImGui::PushID(static_cast<int>(t.page));
  ImGui::PushID(static_cast<int>(t.annot));
  ImGui::SetCursorScreenPos(ImVec2(r.min_x, r.min_y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(margin, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, dark_pages ? IM_COL32(230, 230, 230, 255) : IM_COL32(0, 0, 0, 255));
  const float w = std::max(r.width(), 1.0f), h = std::max(r.height(), 1.0f);
  bool moved = false, escaped = false, deactivated = false;
  if (ImGui::BeginChild(
          "##typing-area", ImVec2(w, h), false,
          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground)) {
    if (shared.gui) shared.gui->push_font(FontFamily::Proportional, font_px);
    const float line_h = ImGui::GetFontSize();
    if (!t.multiline) ImGui::SetCursorPosY(std::max(0.0f, (h - line_h) / 2));
    const bool focus_now = t.focus_next_frame;
    if (focus_now) {
      ImGui::SetKeyboardFocusHere();
      t.focus_next_frame = false;
    }
    const ImGuiID id = ImGui::GetID("##typing");
    if (!focus_now && ImGui::GetActiveID() == id) {
      // Tab and Shift+Tab move between fields and Esc drops the typing: the text edit
      // never sees them.
      GImGui->ActiveIdUsingKeyInputMask |= (ImU64{1} << ImGuiKey_Tab);
      FrameKeys& keys = frame_keys();
      if (keys.take(KeyBinding{SDL_SCANCODE_TAB, false, true, false})) {
        moved = true;
        move_typing(fill, doc, true);
      } else if (keys.take(KeyBinding{SDL_SCANCODE_TAB, false, false, false})) {
        moved = true;
        move_typing(fill, doc, false);
      } else if (keys.take_any(SDL_SCANCODE_ESCAPE)) {
        escaped = true;
      }
    }
    if (!moved) {
      ImGuiInputTextFlags flags = t.password ? ImGuiInputTextFlags_Password : 0;
      if (t.multiline) {
        ImGui::InputTextMultiline("##typing", &t.text, ImVec2(w, h), flags);
      } else {
        ImGui::SetNextItemWidth(w);
        ImGui::InputText("##typing", &t.text, flags);
      }
      deactivated = ImGui::IsItemDeactivated();
    }
    if (shared.gui) shared.gui->pop_font();
  }
  ImGui::EndChild();
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(4);
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  if (moved) return;
  dl->AddRect(ImVec2(r.min_x - 1, r.min_y - 1), ImVec2(r.max_x + 1, r.max_y + 1), col(accent_colour(dark_ui)), 2, 0, 2);
  if (escaped) {
    doc.fill.field_typing.reset();  // dropped, not written
  } else if (deactivated) {
    fill_commit_field_text(fill);
  }
}

// The list of the choice field whose list is open.
void choice_popup(AppShared& shared, Doc& doc, FillDocRef fill, const PageArea& area) {
  const WidgetRef widget = *doc.fill.choice_popup;
  const FormFieldsRef fields = fill_form_fields(fill);
  const FormField* f = fill_field_of(*fields, widget);
  if (!f) {
    doc.fill.choice_popup.reset();
    return;
  }
  const PageSlot* slot = slot_of_page(area.slots, f->page);
  if (!slot) return;
  const ViewRect r = page_rect_to_screen(*slot, f->x0, f->y0, f->x1, f->y1);
  ImGui::PushID("fill-choice");
  ImGui::PushID(static_cast<int>(doc.file.id));
  if (!ImGui::IsPopupOpen("##choices")) ImGui::OpenPopup("##choices");
  ImGui::SetNextWindowPos(ImVec2(r.min_x, r.max_y + 4));
  std::optional<std::size_t> picked;
  if (ImGui::BeginPopup("##choices")) {
    ImGui::Dummy(ImVec2(std::max(r.width(), 200.0f), 0));
    if (f->options.empty()) {
      const bool dark_ui = shared.gui && shared.gui->dark();
      ImGui::PushStyleColor(ImGuiCol_Text, col(dark_ui ? Rgba{197, 197, 197, 255} : Rgba{92, 92, 92, 255}));
      ImGui::TextUnformatted("This list has no choices.");
      ImGui::PopStyleColor();
    }
    const char* check = "\xEE\x9C\xBE";  // U+E73E
    for (std::size_t i = 0; i < f->options.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (menu_item(f->selected == i ? check : nullptr, f->options[i].c_str(), true).clicked) picked = i;
      ImGui::PopID();
    }
    ImGui::EndPopup();
  } else {
    // A press outside the list closed it.
    doc.fill.choice_popup.reset();
  }
  ImGui::PopID();
  ImGui::PopID();
  if (picked) {
    doc.fill.choice_popup.reset();
    fill_apply_reply(fill, worker_call_sync(fill.worker, fill_choice_job(doc.file.id, f->page, f->annot,
                                                                         static_cast<std::uint32_t>(*picked))));
  }
}

}  // namespace

FillDocRef fill_doc_ref(PdfWorker& worker, Doc& doc) { return FillDocRef{worker, doc.file, doc.fill, doc.status}; }

const FieldMarkColours& field_mark_colours(bool dark_pages) {
  static const FieldMarkColours normal{{4, 11, 24, 26}, {8, 22, 48, 52}, {11, 30, 66, 70}};
  static const FieldMarkColours dark{{12, 20, 34, 34}, {24, 40, 68, 68}, {39, 58, 90, 90}};
  return dark_pages ? dark : normal;
}

bool fill_page_input(AppShared& shared, Doc& doc, const PageArea& area, const AreaResponse& response) {
  if (!shared.worker) return false;
  FillDocRef fill = fill_doc_ref(*shared.worker, doc);
  if (doc.fill.field_typing) typing_box(shared, doc, fill, area);
  if (doc.fill.choice_popup) choice_popup(shared, doc, fill, area);

  const FormFieldsRef fields = fill_form_fields(fill);
  const ImGuiIO& io = ImGui::GetIO();
  const bool pointer_known = ImGui::IsMousePosValid();
  if (response.hovered && pointer_known) {
    if (const PageSlot* slot = page_slot_containing(area.slots, io.MousePos.x, io.MousePos.y)) {
      const ImVec2 p = screen_to_page(*slot, io.MousePos.x, io.MousePos.y);
      if (doc.fill.tool == FillTool::Text) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
      } else if (doc.fill.tool == FillTool::Fill) {
        const FormField* hit = fill_field_at(*fields, slot->page, p.x, p.y);
        if (hit && !hit->read_only)
          ImGui::SetMouseCursor(hit->kind == FormFieldKind::Text ? ImGuiMouseCursor_TextInput : ImGuiMouseCursor_Hand);
      }
    }
  }
  if (!response.clicked || !pointer_known) return false;
  const PageSlot* slot = page_slot_containing(area.slots, io.MousePos.x, io.MousePos.y);
  if (!slot) {
    fill_commit_field_text(fill);
    return false;
  }
  const ImVec2 p = screen_to_page(*slot, io.MousePos.x, io.MousePos.y);
  const FormField* hit = fill_field_at(*fields, slot->page, p.x, p.y);
  const std::optional<WidgetRef> target = hit ? std::optional(WidgetRef{hit->page, hit->annot}) : std::nullopt;
  fill_commit_field_text(fill);
  doc.fill.choice_popup.reset();
  doc.view.selection.reset();
  if (doc.fill.tool == FillTool::Fill && target) fill_begin_field(fill, *target);
  return true;
}

void fill_overlays(AppShared& shared, Doc& doc, const PageArea& area) {
  if (!shared.worker) return;
  const FormFieldsRef fields = fill_form_fields(fill_doc_ref(*shared.worker, doc));
  const FieldMarkColours& colours = field_mark_colours(doc.view.dark_render);
  const ImGuiIO& io = ImGui::GetIO();
  const bool hover_on = doc.fill.tool == FillTool::Fill && ImGui::IsMousePosValid() &&
                        ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(ImVec2(area.view.min_x, area.view.min_y), ImVec2(area.view.max_x, area.view.max_y), true);
  const auto& typing = doc.fill.field_typing;
  for (const PageSlot& slot : area.slots) {
    for (const FormField& f : *fields) {
      if (f.page != slot.page || !marked_kind(f.kind)) continue;
      if (typing && typing->page == f.page && typing->annot == f.annot) continue;
      const ViewRect r = page_rect_to_screen(slot, f.x0, f.y0, f.x1, f.y1);
      const bool under = hover_on && !f.read_only && r.min_x <= io.MousePos.x && io.MousePos.x <= r.max_x &&
                         r.min_y <= io.MousePos.y && io.MousePos.y <= r.max_y;
      dl->AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), col(under ? colours.hover : colours.plain),
                        1);
      dl->AddLine(ImVec2(r.min_x, r.max_y), ImVec2(r.max_x, r.max_y), col(colours.underline), 1);
    }
  }
  dl->PopClipRect();
}

}  // namespace norvane
