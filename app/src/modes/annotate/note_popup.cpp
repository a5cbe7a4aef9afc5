/*
 * Shows a small editor window beside a note and closes it on a button or on a press outside. It is
 * built anew each frame for as long as the document holds a note editor. The buttons only set
 * flags, which are acted on after the window has ended, because closing destroys the editor whose
 * text the window is using. The editor's frame count decides when to take the keyboard focus and
 * from when an outside press counts.
 */
#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/app_state.h"
#include "modes/annotate/changes.h"
#include "modes/annotate/editing.h"
#include "modes/annotate/markup_geometry.h"
#include "modes/annotate/page_editors.h"
#include "ui/widgets.h"

namespace norvane {

namespace {

constexpr float kPopupWidth = 300;
constexpr float kInner = 16;

ImU32 u32(Rgba c, std::uint8_t a = 255) { return IM_COL32(c.r, c.g, c.b, a); }

// What the buttons asked for in this frame; it starts out false each time.
struct NoteFlags {
  bool remove = false, done = false;
};

// "Delete Note" on the left, "Done" on the right of the row.
void note_popup_buttons(NoteFlags& flags, bool dark, float row_width) {
  const char* label = "Delete Note";
  const ImVec2 size = text_size(FontFamily::Proportional, 14, label);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // The button has no look of its own: it takes the clicks, and the hover fill and label are
  // painted over its area. The extra 24 leaves 12 on each side of the text.
  if (ImGui::InvisibleButton("##delete-note", ImVec2(size.x + 24, 32))) flags.remove = true;
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (ImGui::IsItemHovered())
    dl->AddRectFilled(a, b, dark ? IM_COL32(51, 51, 51, 255) : IM_COL32(240, 240, 240, 255), 6);
  paint_text(dl, FontFamily::Proportional, 14, ImVec2(a.x + 12, (a.y + b.y - size.y) / 2),
             dark ? Rgba{255, 123, 107, 255} : Rgba{196, 43, 28, 255}, label);
  const float done_w = std::max(80.0f, text_size(FontFamily::Semibold, 14, "Done").x + 28);
  // Goes back to the top of the row, since the first button moved the cursor below it, and
  // right-aligns the second: in a row of 268 a button 80 wide starts at 188.
  ImGui::SetCursorScreenPos(ImVec2(start.x + row_width - done_w, start.y));
  if (accent_button(nullptr, "Done", true).clicked) flags.done = true;
}

// The popup's content: the title, the text and the buttons.
void note_popup(NoteEditor& note, bool dark, NoteFlags& flags) {
  const float column = kPopupWidth - 2 * kInner;
  const Rgba title = dark ? Rgba{243, 243, 243, 255} : Rgba{27, 27, 27, 255};
  const Rgba hint = dark ? Rgba{143, 143, 143, 255} : Rgba{138, 138, 138, 255};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 title_at = ImGui::GetCursorScreenPos();
  const ImVec2 title_size = text_size(FontFamily::Semibold, 15, "Note");
  paint_text(dl, FontFamily::Semibold, 15, title_at, title, "Note");
  ImGui::Dummy(ImVec2(column, title_size.y + 8));
  // Gives the focus to the next item, the text field, in the first frame only. Doing so in every
  // frame would pull the focus back from anything else the user clicks.
  if (note.frames == 0) ImGui::SetKeyboardFocusHere();
  // Taken before the field is added, since the cursor moves on with it and the hint needs the
  // field's corner.
  const ImVec2 field_at = ImGui::GetCursorScreenPos();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float rows = 5 * ImGui::GetTextLineHeight() + 2 * style.FramePadding.y;
  ImGui::InputTextMultiline("##note-text", &note.text, ImVec2(column, rows));
  // The hint is painted over the field, offset by the frame padding to where typed text begins,
  // and goes away once the field is active.
  if (note.text.empty() && !ImGui::IsItemActive())
    paint_text(dl, FontFamily::Proportional, 14,
               ImVec2(field_at.x + style.FramePadding.x, field_at.y + style.FramePadding.y), hint, "Type a note");
  ImGui::Dummy(ImVec2(column, 12));
  note_popup_buttons(flags, dark, column);
}

}  // namespace

ImVec2 note_popup_position(const ViewRect& r, const ViewRect& screen) {
  float x = r.max_x + 8;
  // Without room on the right the popup goes to the left of the note, but not past the screen's
  // left margin. On a screen 1000 wide, a note from 900 to 920 gives 928, which would end at 1228,
  // so x becomes 900 - 8 - 300 = 592.
  if (x + kPopupWidth > screen.max_x - 8) x = std::max(r.min_x - 8 - kPopupWidth, screen.min_x + 8);
  // Keeps 260 pixels free below the top of the popup. The inner max holds the upper limit at or
  // above the lower one on a very low screen, as std::clamp requires.
  const float y = std::clamp(r.min_y - 8, screen.min_y + 8, std::max(screen.max_y - 260, screen.min_y + 8));
  return ImVec2(x, y);
}

void annotate_note_popup(AppShared& app, Doc& doc, const PageArea& area) {
  if (!doc.annotate.note) return;
  NoteEditor& note = *doc.annotate.note;
  const PageSlot* slot = slot_of_page(area.slots, note.page);
  // With the page not among the slots, the popup is not drawn but the editor stays open with its
  // text; the same goes for a markup that can't be found.
  if (!slot) return;
  const std::optional<Markup> m = markup_get(app, doc, note.page, note.index);
  if (!m) return;
  const bool dark = app.gui && app.gui->dark();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ViewRect screen{vp->Pos.x, vp->Pos.y, vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y};
  const ImVec2 pos = note_popup_position(markup_screen_rect(*slot, *m), screen);

  ImGui::SetNextWindowPos(pos);
  // A height of 0 lets the window fit its content.
  ImGui::SetNextWindowSize(ImVec2(kPopupWidth, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kInner, kInner));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, dark ? IM_COL32(32, 32, 32, 255) : IM_COL32(249, 249, 249, 255));
  ImGui::PushStyleColor(ImGuiCol_Text, dark ? IM_COL32(243, 243, 243, 255) : IM_COL32(27, 27, 27, 255));
  ImGui::PushStyleColor(ImGuiCol_Border, dark ? IM_COL32(56, 56, 56, 255) : IM_COL32(227, 227, 227, 255));
  // The document's id gives each document its own window state in ImGui.
  const std::string id = fmt::format("##annotate-note-{}", doc.file.id);
  NoteFlags flags;
  ImVec2 wmin, wmax;
  const ImGuiWindowFlags wflags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                  ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                  ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing;
  if (ImGui::Begin(id.c_str(), nullptr, wflags)) {
    wmin = ImGui::GetWindowPos();
    wmax = ImVec2(wmin.x + ImGui::GetWindowSize().x, wmin.y + ImGui::GetWindowSize().y);
    // The frame, drawn behind the content: shadow, fill and a hairline border.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The shadow reaches beyond the window, whose own clip rectangle would cut it off. The clip is
    // popped again before the content is drawn.
    dl->PushClipRectFullScreen();
    paint_soft_shadow(dl, wmin, wmax, SoftShadow{12, 32, 8, (dark ? 90.0f : 28.0f) / 8 * 1.6f, 8});
    dl->AddRectFilled(wmin, wmax, dark ? IM_COL32(39, 39, 39, 255) : IM_COL32(255, 255, 255, 255), 8);
    dl->AddRect(wmin, wmax, u32(dark ? Rgba{56, 56, 56, 255} : Rgba{227, 227, 227, 255}), 8, 0, 1);
    dl->PopClipRect();
    note_popup(note, dark, flags);
  }
  // ImGui wants End after every Begin, whatever Begin returned, and the pops below must match the
  // three colours and two style variables pushed above.
  ImGui::End();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(2);

  // The count before this frame is added. An outside press closes the popup only from count 2, the
  // third frame, so a click that is still being handled as the popup appears does not close it at
  // once.
  const std::uint64_t frame = note.frames;
  note.frames += 1;
  const ImGuiIO& io = ImGui::GetIO();
  const bool pressed = io.MouseClicked[0] || io.MouseClicked[1] || io.MouseClicked[2];
  const bool outside = ImGui::IsMousePosValid() && (io.MousePos.x < wmin.x || io.MousePos.x > wmax.x ||
                                                    io.MousePos.y < wmin.y || io.MousePos.y > wmax.y);
  if (flags.remove) {
    // Copied first, because note refers into the editor that the next line destroys. The editor
    // goes before the markup is deleted, so its text is not committed.
    const std::uint64_t page = note.page, index = note.index;
    doc.annotate.note.reset();
    markup_delete(app, doc, page, index, notice_failure());
  } else if (flags.done || (frame >= 2 && pressed && outside)) {
    // The press that closes the popup does nothing else: the page ignores its release.
    if (!flags.done && io.MouseClicked[0]) doc.annotate.note_closed_press_time = io.MouseClickedTime[0];
    annotate_commit_note(app, doc);
  }
}

}  // namespace norvane
