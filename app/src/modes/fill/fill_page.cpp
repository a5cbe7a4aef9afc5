/*
 * Runs Fill & Sign on the page view for each frame: it shows the open editors, turns the pointer
 * into changes of doc.fill, and paints the field marks and the item being placed. fill_page_input
 * runs the typing box, text box and choice list first, then gives the pointer to a placed item if
 * there is one, and otherwise handles a click by the current tool. Its result tells the caller
 * whether the pointer was used here. Editors whose page isn't laid out aren't shown but keep their
 * state. Writing is left to the commit functions and fill jobs.
 */
#include "modes/fill/fill_page.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/app_state.h"
#include "base/prefs_extra.h"
#include "documents/tabs.h"
#include "modes/fill/fill_form.h"
#include "modes/fill/fill_place.h"
#include "platform/system_cursor.h"
#include "ui/draw.h"
#include "ui/frame_keys.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "view/view_geometry.h"
#include "view/view_layout.h"

namespace norvane {

namespace {

Rgba accent_colour(bool dark_ui) { return dark_ui ? Rgba{59, 179, 160, 255} : Rgba{31, 138, 122, 255}; }

// A kind that gets a mark on the page: every kind below Other but push buttons.
bool marked_kind(FormFieldKind kind) { return kind < FormFieldKind::Other && kind != FormFieldKind::PushButton; }

// Typing moves on to the next (or, backwards, the previous) text field that can be
// changed, in reading order and round at the ends.
void move_typing(FillDocRef fill, bool backwards) {
  const FieldTyping& t = *fill.fill.field_typing;
  // Copied out because t refers into the typing state, which the commit on the next line empties.
  const WidgetRef from{t.page, t.annot};
  fill_commit_field_text(fill);
  fill_with_fields(fill, [from, backwards](FillDocRef fill, FormFieldsRef fields) {
    std::vector<const FormField*> order;
    for (const FormField& f : *fields)
      if (f.kind == FormFieldKind::Text && !f.read_only) order.push_back(&f);
    if (order.empty()) return;
    const std::size_t n = order.size();
    // If the field just left isn't in the list, k stays 0 and the move counts from the first
    // entry.
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (order[i]->page == from.page && order[i]->annot == from.annot) {
        k = i;
        break;
      }
    }
    // With three fields, backwards from 0 gives (0 + 3 - 1) % 3 = 2 and forwards from 2 gives 0.
    // Adding n first keeps the unsigned value from going below zero. A single field leads back to
    // itself.
    const FormField& next = *order[backwards ? (k + n - 1) % n : (k + 1) % n];
    // Without an owner there is no view to scroll, but the typing still moves.
    if (fill.owner)
      scroll_rect_into_view(fill.owner->view, fill.file.info.pages, next.page, next.x0, next.y0, next.x1, next.y1);
    fill_begin_field(fill, WidgetRef{next.page, next.annot});
  });
}

// The typing box over the field being typed into, while its page is laid out.
void typing_box(AppShared& shared, Doc& doc, FillDocRef fill, const PageArea& area) {
  // This reference is good only until the typing is moved, dropped or committed; after move_typing
  // nothing below may read t.
  FieldTyping& t = *doc.fill.field_typing;
  const PageSlot* slot = slot_of_page(area.slots, t.page);
  if (!slot) return;
  const bool dark_pages = doc.view.dark_render;
  const bool dark_ui = shared.gui && shared.gui->dark();
  const ViewRect r = page_rect_to_screen(*slot, t.x0, t.y0, t.x1, t.y1);
  // The filled rectangle hides the page's own drawing of the value, which would otherwise show
  // through the transparent text edit.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y),
                    col(dark_pages ? Rgba{32, 32, 32, 255} : Rgba{255, 255, 255, 255}));

  // The text follows the zoom but stays at least 4 pixels: 12 at scale 0.25 would be 3 and becomes
  // 4.
  const float font_px = std::max(t.size * slot->scale, 4.0f);
  // Two page units at the current zoom, in whole pixels: 3 at scale 1.5, and 1 at scale 0.1, where
  // rounding gives 0.
  const float margin = std::clamp(round_half_away(2 * slot->scale), 1.0f, 60.0f);
  // The box is a child area of its own, so the pointer over it reaches the text edit
  // and not the page area beneath.
  ImGui::PushID("fill-field");
  // Document, page and annotation go into the ImGui id, so each field has a text edit of its own.
  // With a shared id, ImGui could carry the edit buffer of one field over to the next.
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
  // At least one pixel, because ImGui reads a child size of 0 as "use the space that is left".
  const float w = std::max(r.width(), 1.0f), h = std::max(r.height(), 1.0f);
  bool moved = false, escaped = false, deactivated = false;
  if (ImGui::BeginChild(
          "##typing-area", ImVec2(w, h), false,
          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground)) {
    if (shared.gui) shared.gui->push_font(FontFamily::Proportional, font_px);
    const float line_h = ImGui::GetFontSize();
    // A single line is centred in the field: 12-pixel text in a 30-pixel box starts at 9. Text
    // taller than the box starts at the top.
    if (!t.multiline) ImGui::SetCursorPosY(std::max(0.0f, (h - line_h) / 2));
    // Remembered before the flag is cleared, so the key handling below is skipped in the frame
    // that only asks for the focus.
    const bool focus_now = t.focus_next_frame;
    if (focus_now) {
      ImGui::SetKeyboardFocusHere();
      t.focus_next_frame = false;
    }
    // Must use the same label and id stack as the text edit below, or the test for the active item
    // never matches.
    const ImGuiID id = ImGui::GetID("##typing");
    if (!focus_now && ImGui::GetActiveID() == id) {
      // Tab and Shift+Tab move between fields and Esc drops the typing: the text edit
      // never sees them.
      GImGui->ActiveIdUsingKeyInputMask |= (ImU64{1} << ImGuiKey_Tab);
      FrameKeys& keys = frame_keys();
      if (keys.take(KeyBinding{SDL_SCANCODE_TAB, false, true, false})) {
        moved = true;
        move_typing(fill, true);
      } else if (keys.take(KeyBinding{SDL_SCANCODE_TAB, false, false, false})) {
        moved = true;
        move_typing(fill, false);
      } else if (keys.take_any(SDL_SCANCODE_ESCAPE)) {
        escaped = true;
      }
    }
    // After a move the state belongs to another field or is empty, so no edit is submitted until
    // the next frame draws the new box.
    if (!moved) {
      ImGuiInputTextFlags flags = t.password ? ImGuiInputTextFlags_Password : 0;
      if (t.multiline) {
        ImGui::InputTextMultiline("##typing", &t.text, ImVec2(w, h), flags);
      } else {
        ImGui::SetNextItemWidth(w);
        ImGui::InputText("##typing", &t.text, flags);
      }
      // Has to follow the text edit directly, since ImGui answers for the item submitted last.
      deactivated = ImGui::IsItemDeactivated();
    }
    if (shared.gui) shared.gui->pop_font();
  }
  // ImGui wants EndChild whatever BeginChild returned, so it stands outside the if.
  ImGui::EndChild();
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(4);
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  if (moved) return;
  dl->AddRect(ImVec2(r.min_x - 1, r.min_y - 1), ImVec2(r.max_x + 1, r.max_y + 1), col(accent_colour(dark_ui)), 2, 0, 2);
  // Esc is tested first: if the edit also lost the keyboard in this frame, the text must still be
  // dropped and not written.
  if (escaped) {
    doc.fill.field_typing.reset();  // dropped, not written
  } else if (deactivated) {
    fill_commit_field_text(fill);
  }
}

// The list of the choice field whose list is open.
void choice_popup(AppShared& shared, Doc& doc, FillDocRef fill, const PageArea& area) {
  // A copy, since the state it comes from is reset below while the field is still needed.
  const WidgetRef widget = *doc.fill.choice_popup;
  // f points into this list, so the list is held until the job at the end has been made from f.
  const FormFieldsRef fields = fill_form_fields(fill);
  const FormField* f = fill_field_of(*fields, widget);
  // The field is no longer in the list, so its open choice list goes too.
  if (!f) {
    doc.fill.choice_popup.reset();
    return;
  }
  const PageSlot* slot = slot_of_page(area.slots, f->page);
  if (!slot) return;
  const ViewRect r = page_rect_to_screen(*slot, f->x0, f->y0, f->x1, f->y1);
  ImGui::PushID("fill-choice");
  ImGui::PushID(static_cast<int>(doc.file.id));
  // The state in doc.fill leads and the ImGui popup follows: it is opened in the first frame that
  // finds the state set.
  if (!ImGui::IsPopupOpen("##choices")) ImGui::OpenPopup("##choices");
  ImGui::SetNextWindowPos(ImVec2(r.min_x, r.max_y + 4));
  std::optional<std::size_t> picked;
  bool escaped = false;
  if (ImGui::BeginPopup("##choices")) {
    // Esc closes the list and does nothing more (the keyboard commands wait while it is open).
    if (frame_keys().take_any(SDL_SCANCODE_ESCAPE)) {
      escaped = true;
      ImGui::CloseCurrentPopup();
    }
    // An invisible item that makes the list as wide as the field, but at least 200 pixels.
    ImGui::Dummy(ImVec2(std::max(r.width(), 200.0f), 0));
    if (f->options.empty()) {
      const bool dark_ui = shared.gui && shared.gui->dark();
      ImGui::PushStyleColor(ImGuiCol_Text, col(dark_ui ? Rgba{197, 197, 197, 255} : Rgba{92, 92, 92, 255}));
      ImGui::TextUnformatted("This list has no choices.");
      ImGui::PopStyleColor();
    }
    const char* check = "\xEE\x9C\xBE";  // U+E73E
    for (std::size_t i = 0; i < f->options.size(); ++i) {
      // The index keeps options with equal labels apart, which ImGui would otherwise treat as one
      // item.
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
  // The outcome is handled only after the popup and the ids are closed, so the job starts with
  // ImGui's stacks balanced.
  if (escaped) {
    doc.fill.choice_popup.reset();
  } else if (picked) {
    doc.fill.choice_popup.reset();
    fill_run_job(fill, fill_choice_job(doc.file.id, f->page, f->annot, static_cast<std::uint32_t>(*picked)));
  }
}

// The typing face: "fill-sans" when it was found, else the proportional one.
constexpr FontFamily kTypingFamily = FontFamily::FillSans;

// Undoes the slot's offset and zoom: screen x 350 with the slot at 50 and scale 2 gives 150. A
// scale of 0 or less counts as 1, so there is no division by zero.
Vec2 display_point(const PageSlot& slot, ImVec2 screen) {
  const float scale = slot.scale > 0 ? slot.scale : 1;
  return {(screen.x - slot.min_x) / scale, (screen.y - slot.min_y) / scale};
}

// Null for a page outside the list; callers have to test for it.
const PageInfo* page_info_of(const Doc& doc, std::uint64_t page) {
  return page < doc.file.info.pages.size() ? &doc.file.info.pages[page] : nullptr;
}

// The free text box of the Text tool, while its page is laid out.
void text_box(AppShared& shared, Doc& doc, FillDocRef fill, const PageArea& area) {
  FillTextBox& box = *doc.fill.text_box;
  const PageSlot* slot = slot_of_page(area.slots, box.page);
  if (!slot) return;
  const bool dark_pages = doc.view.dark_render;
  const bool dark_ui = shared.gui && shared.gui->dark();
  const float f = std::max(box.size * slot->scale, 4.0f);
  float widest = 0;
  std::size_t breaks = 0;
  std::size_t start = 0;
  // Measures line by line so the box can grow with its text. "ab\ncd" gives one break and two
  // measured lines; an empty text gives one empty line.
  while (true) {
    const std::size_t end = box.text.find('\n', start);
    const std::string_view line =
        std::string_view(box.text).substr(start, end == std::string::npos ? end : end - start);
    widest = std::max(widest, text_size(kTypingFamily, f, line).x);
    if (end == std::string::npos) break;
    ++breaks;
    start = end + 1;
  }
  const ImVec2 min(slot->min_x + box.x * slot->scale, slot->min_y + box.top * slot->scale);
  // One text size is added to the widest line as room to type. At f = 12 with a widest line of 60,
  // the width is max(48, 72) = 72, and two lines are 2 × 1.15 × 12 = 27.6 high.
  const float w = std::max(4 * f, f + widest), h = static_cast<float>(breaks + 1) * 1.15f * f;

  ImGui::PushID("fill-text-box");
  ImGui::PushID(static_cast<int>(doc.file.id));
  ImGui::PushID(static_cast<int>(box.page));
  ImGui::SetCursorScreenPos(min);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, dark_pages ? IM_COL32(230, 230, 230, 255) : IM_COL32(0, 0, 0, 255));
  bool deactivated = false, entered = false;
  if (ImGui::BeginChild(
          "##text-box-area", ImVec2(w, h), false,
          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground)) {
    if (shared.gui) shared.gui->push_font(kTypingFamily, f);
    const bool focus_now = box.focus_next_frame;
    if (focus_now) {
      ImGui::SetKeyboardFocusHere();
      box.focus_next_frame = false;
    }
    // Enter ends the box (it never becomes a line feed).
    entered = ImGui::InputTextMultiline("##text-box", &box.text, ImVec2(w, h),
                                        ImGuiInputTextFlags_CtrlEnterForNewLine | ImGuiInputTextFlags_EnterReturnsTrue);
    // The frame that asks for the focus is left out, so a new box isn't committed before it has
    // had the keyboard.
    deactivated = !focus_now && ImGui::IsItemDeactivated();
    if (shared.gui) shared.gui->pop_font();
  }
  ImGui::EndChild();
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(3);
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 3, min.y - 3), ImVec2(min.x + w + 3, min.y + h + 3),
                                      col(accent_colour(dark_ui)), 3, 0, 1.5f);
  // Losing the keyboard commits just as Enter does; only one commit is made if both happen in the
  // same frame.
  if (entered || deactivated) fill_commit_text(fill);
}

// The pointer while an item is being placed.
bool placed_item_input(AppShared& shared, Doc& doc, FillDocRef fill, const PageArea& area,
                       const AreaResponse& response) {
  // Works in two steps: a starting drag first settles which handle it holds, then the frame is
  // either a hover or click without a held handle, or one more step of the drag. Returning true
  // keeps the pointer from the page view.
  PlacedItem& item = *doc.fill.placed;
  const PageSlot* slot = slot_of_page(area.slots, item.page);
  const ImGuiIO& io = ImGui::GetIO();
  const bool pointer_known = ImGui::IsMousePosValid();
  // With the item's page out of sight there are no handles to hit, so any click places the item.
  if (!slot) {
    if (response.clicked) {
      fill_commit_placed_item(fill);
      return true;
    }
    return false;
  }
  // The page area reports a drag it leaves to the mode as starting in every frame of it:
  // the handle found at the press is the one dragged until the drag ends (the item moves
  // away from the press as it is moved, resized or turned).
  if (!response.dragged) item.drag = ItemHandle::None;
  if (response.drag_started && item.drag == ItemHandle::None) {
    // The press position is used where it is known, because the pointer may have left a small
    // handle by the time the drag is reported.
    const ImVec2 at = ImGui::IsMousePosValid(&io.MouseClickedPos[0]) ? io.MouseClickedPos[0] : io.MousePos;
    if (ImGui::IsMousePosValid(&at)) {
      const HandleHit hit = fill_item_handle_at(item, *slot, {at.x, at.y});
      item.drag = hit.handle;
      item.drag_corner = hit.corner;
      if (hit.handle == ItemHandle::Move) {
        const Vec2 p = display_point(*slot, at);
        // Keeps the distance from the pointer to the item's centre, so the item doesn't jump when
        // grabbed: centre 100 pressed at 90 gives 10, which every later move is handed.
        doc.fill.grab_offset = {item.center.x - p.x, item.center.y - p.y};
      }
    } else {
      item.drag = ItemHandle::None;
    }
  }
  if (item.drag == ItemHandle::None) {
    if (response.hovered && pointer_known) {
      const HandleHit hit = fill_item_handle_at(item, *slot, {io.MousePos.x, io.MousePos.y});
      switch (hit.handle) {
        case ItemHandle::Move: ImGui::SetMouseCursor(ImGuiMouseCursor_Hand); break;
        case ItemHandle::Resize:
          // Corner parts of the same sign lie on the diagonal from top left to bottom right, as
          // (1, 1) or (-1, -1); a negative product means the other diagonal.
          ImGui::SetMouseCursor(hit.corner.x * hit.corner.y > 0 ? ImGuiMouseCursor_ResizeNWSE
                                                                : ImGuiMouseCursor_ResizeNESW);
          break;
        case ItemHandle::Turn: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll); break;
        case ItemHandle::None: break;
      }
    }
    if (response.clicked) {
      // A click on the item or one of its handles leaves it open; a click beside it, or at an
      // unknown position, commits it. Both use up the click.
      if (!pointer_known || fill_item_handle_at(item, *slot, {io.MousePos.x, io.MousePos.y}).handle == ItemHandle::None)
        fill_commit_placed_item(fill);
      return true;
    }
    // A drag that started outside the item belongs to the page view.
    return false;
  }
  if (response.dragged && pointer_known) {
    const Vec2 p = display_point(*slot, io.MousePos);
    const PageInfo* page = page_info_of(doc, item.page);
    // If the page isn't in the list, its size and rotation are taken from the slot, so the drag
    // still has bounds to work with.
    const PageInfo box = page ? *page : PageInfo{0, 0, slot->x1 - slot->x0, slot->y1 - slot->y0, slot->rotation};
    switch (item.drag) {
      case ItemHandle::Move: placed_item_move(item, p, doc.fill.grab_offset, displayed_page_size(box)); break;
      case ItemHandle::Resize: placed_item_resize(item, p, box); break;
      case ItemHandle::Turn: placed_item_turn(item, p); break;
      case ItemHandle::None: break;
    }
    // Moving shows the move arrows (the nearest to a closed hand); resizing and turning aim.
    if (item.drag == ItemHandle::Move)
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    else
      show_crosshair_cursor();
  }
  // A held drag stays with the item even in a frame where the pointer position is unknown.
  return true;
}

// Draws text turned by θ about its top-left corner.
void turned_text(ImDrawList* dl, ImFont* font, float size, ImVec2 at, float theta, ImU32 colour,
                 const std::string& text) {
  // AddText appends upright glyph corners to the draw list; the index kept here lets the loop turn
  // just those. With y pointing down, a quarter turn takes a point 10 to the right of the corner
  // to 10 below it.
  const int first = dl->VtxBuffer.Size;
  dl->AddText(font, size, at, colour, text.c_str());
  const float c = std::cos(theta), s = std::sin(theta);
  for (int i = first; i < dl->VtxBuffer.Size; ++i) {
    ImVec2& p = dl->VtxBuffer[i].pos;
    const float dx = p.x - at.x, dy = p.y - at.y;
    p = ImVec2(at.x + dx * c - dy * s, at.y + dx * s + dy * c);
  }
}

void placed_item_overlay(AppShared& shared, const PlacedItem& item, const PageSlot& slot) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 accent = col(accent_colour(shared.gui && shared.gui->dark()));
  // The corners come already turned and run round the item from its top left, which is the order
  // the picture's texture corners below depend on.
  const auto corners = placed_item_corners(item);
  ImVec2 q[4];
  for (int i = 0; i < 4; ++i)
    q[i] = ImVec2(slot.min_x + slot.scale * corners[i].x, slot.min_y + slot.scale * corners[i].y);
  if (const auto* pic = std::get_if<PlacedPicture>(&item.content)) {
    // A picture without a texture leaves only the frame and handles to be drawn.
    if (pic->picture.texture)
      dl->AddImageQuad(pic->picture.texture.id(), q[0], q[1], q[2], q[3], ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1),
                       ImVec2(0, 1));
  } else if (const auto* text = std::get_if<PlacedText>(&item.content)) {
    // The item's height is one line of 1.15 times the text size, so dividing gives the size back:
    // height 13.8 at scale 2 is drawn at 24 pixels.
    const float size = slot.scale * item.height / 1.15f;
    if (ImFont* font = family_font(kTypingFamily, size))
      turned_text(dl, font, size, q[0], item.rotation, IM_COL32(0, 0, 0, 255), text->text);
  }
  dl->AddPolyline(q, 4, accent, ImDrawFlags_Closed, 1.5f);
  // The middle of the top edge, from which a line leads to the turning knob.
  const ImVec2 top((q[0].x + q[1].x) / 2, (q[0].y + q[1].y) / 2);
  const Vec2 knob = placed_item_knob(item, slot);
  dl->AddLine(top, ImVec2(knob.x, knob.y), accent, 1.5f);
  // The knob and the corner squares have fixed pixel sizes, so they stay as easy to grab at any
  // zoom.
  dl->AddCircleFilled(ImVec2(knob.x, knob.y), 8, IM_COL32_WHITE);
  dl->AddCircle(ImVec2(knob.x, knob.y), 8, accent, 0, 1.5f);
  const char* glyph = "\xEE\x9E\xAD";  // U+E7AD
  const ImVec2 gs = text_size(FontFamily::Icons, 9, glyph);
  paint_text(dl, FontFamily::Icons, 9, ImVec2(knob.x - gs.x / 2, knob.y - gs.y / 2),
             accent_colour(shared.gui && shared.gui->dark()), glyph);
  // Drawn last, so the corner squares cover the ends of the frame lines.
  for (const ImVec2& c : q) {
    dl->AddRectFilled(ImVec2(c.x - 6, c.y - 6), ImVec2(c.x + 6, c.y + 6), IM_COL32_WHITE, 3);
    dl->AddRect(ImVec2(c.x - 6, c.y - 6), ImVec2(c.x + 6, c.y + 6), accent, 3, 0, 1.5f);
  }
}

}  // namespace

// The tables are static, so the returned reference stays good for the whole run.
const FieldMarkColours& field_mark_colours(bool dark_pages) {
  static const FieldMarkColours normal{{4, 11, 24, 26}, {8, 22, 48, 52}, {11, 30, 66, 70}};
  static const FieldMarkColours dark{{12, 20, 34, 34}, {24, 40, 68, 68}, {39, 58, 90, 90}};
  return dark_pages ? dark : normal;
}

bool fill_page_input(AppShared& shared, Doc& doc, const PageArea& area, const AreaResponse& response) {
  // False leaves the pointer to the page view.
  if (!shared.worker) return false;
  FillDocRef fill = fill_doc_ref(shared, doc);
  // A document's first look at its fields takes the size chosen last.
  if (doc.fill.text_size == 1 && !doc.fill.form_field_cache) {
    // Taken only while the size is still 1 and no field list is cached, so a later choice isn't
    // overwritten. A stored value above 2 is cut to 2, the largest index used for the text sizes.
    if (auto size = extra_number(shared.prefs, "fill.size")) doc.fill.text_size = std::min<std::uint64_t>(*size, 2);
  }
  // Each editor may reset its own state or start another, so each state is tested just before its
  // call.
  if (doc.fill.field_typing) typing_box(shared, doc, fill, area);
  if (doc.fill.text_box) text_box(shared, doc, fill, area);
  if (doc.fill.choice_popup) choice_popup(shared, doc, fill, area);
  // A placed item gets the pointer to itself: the tools below don't see the click that commits it.
  if (doc.fill.placed) return placed_item_input(shared, doc, fill, area, response);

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
        // A read-only field keeps the ordinary pointer, as a click there can't change it.
        if (hit && !hit->read_only)
          ImGui::SetMouseCursor(hit->kind == FormFieldKind::Text ? ImGuiMouseCursor_TextInput : ImGuiMouseCursor_Hand);
      } else {
        show_crosshair_cursor();  // the placing tools: Check, Date, Sign
      }
    }
  }
  if (!response.clicked || !pointer_known) return false;
  const PageSlot* slot = page_slot_containing(area.slots, io.MousePos.x, io.MousePos.y);
  // A click beside the pages still commits open text, but is reported as unused so the page view
  // can act on it.
  if (!slot) {
    fill_commit_field_text(fill);
    fill_commit_text(fill);
    return false;
  }
  // The same point in two systems: p is compared with field rectangles, d is where boxes and items
  // are placed, measured from the top left of the page as shown.
  const ImVec2 p = screen_to_page(*slot, io.MousePos.x, io.MousePos.y);
  const Vec2 d = display_point(*slot, io.MousePos);
  const FormField* hit = fill_field_at(*fields, slot->page, p.x, p.y);
  // Kept as page and annotation index, which doesn't depend on this list; fill_begin_field looks
  // the field up again.
  const std::optional<WidgetRef> target = hit ? std::optional(WidgetRef{hit->page, hit->annot}) : std::nullopt;
  // Must come before the switch: the tools below put new state into field_typing and text_box, and
  // text not yet written there would be lost.
  fill_commit_field_text(fill);
  const bool text_written = fill_commit_text(fill);
  doc.fill.choice_popup.reset();
  doc.view.selection.reset();
  switch (doc.fill.tool) {
    case FillTool::Text: {
      // A box whose text couldn't be written stays open instead of a new one.
      if (!text_written) break;
      const float size = kFillTextSizes[std::min<std::size_t>(doc.fill.text_size, 2)];
      // Half a line is taken off so that the first line is centred on the click: at size 12 a
      // click at 100 puts the top at 93.1.
      doc.fill.text_box = FillTextBox{"", slot->page, d.x, d.y - 1.15f * size / 2, size, true};
      break;
    }
    case FillTool::Check: fill_add_check(shared.gui, doc.fill, slot->page, d.x, d.y); break;
    case FillTool::Date: fill_add_date(doc.fill, slot->page, d.x, d.y); break;
    case FillTool::Sign:
      if (!doc.fill.picked_sig) {
        doc.fill.sig_window = SigWindow::Chooser;
      } else {
        // Copied, so the call isn't handed a reference into the state it may change.
        const Sig sig = *doc.fill.picked_sig;
        fill_start_signature(fill, sig, slot->page, d.x, d.y);
      }
      break;
    case FillTool::Fill:
      // A click beside every field only commits what was open, yet it still counts as used.
      if (target) fill_begin_field(fill, *target);
      break;
  }
  return true;
}

void fill_overlays(AppShared& shared, Doc& doc, const PageArea& area) {
  if (!shared.worker) return;
  const FormFieldsRef fields = fill_form_fields(fill_doc_ref(shared, doc));
  const FieldMarkColours& colours = field_mark_colours(doc.view.dark_render);
  const ImGuiIO& io = ImGui::GetIO();
  // The flag lets marks light up under the pointer even while a text edit is the active item, when
  // ImGui would otherwise report no hover.
  const bool hover_on = doc.fill.tool == FillTool::Fill && ImGui::IsMousePosValid() &&
                        ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Keeps marks of half-scrolled pages inside the view; the last argument intersects with the clip
  // already set. It needs the matching pop at the end.
  dl->PushClipRect(ImVec2(area.view.min_x, area.view.min_y), ImVec2(area.view.max_x, area.view.max_y), true);
  const auto& typing = doc.fill.field_typing;
  for (const PageSlot& slot : area.slots) {
    for (const FormField& f : *fields) {
      if (f.page != slot.page || !marked_kind(f.kind)) continue;
      // The field being typed into has its own box and frame, so its mark is left out.
      if (typing && typing->page == f.page && typing->annot == f.annot) continue;
      const ViewRect r = page_rect_to_screen(slot, f.x0, f.y0, f.x1, f.y1);
      // Read-only fields are marked too but never light up. The edges count as inside.
      const bool under = hover_on && !f.read_only && r.min_x <= io.MousePos.x && io.MousePos.x <= r.max_x &&
                         r.min_y <= io.MousePos.y && io.MousePos.y <= r.max_y;
      dl->AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), col(under ? colours.hover : colours.plain),
                        1);
      dl->AddLine(ImVec2(r.min_x, r.max_y), ImVec2(r.max_x, r.max_y), col(colours.underline), 1);
    }
  }
  // Drawn after the marks, so the item and its handles lie on top of them.
  if (doc.fill.placed) {
    if (const PageSlot* slot = slot_of_page(area.slots, doc.fill.placed->page))
      placed_item_overlay(shared, *doc.fill.placed, *slot);
  }
  dl->PopClipRect();
}

}  // namespace norvane
