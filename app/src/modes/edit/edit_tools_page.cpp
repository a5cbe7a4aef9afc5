/*
 * Turns the page view's pointer response into changes of the document's EditState, and draws that
 * state over the pages. edit_tools_input hands the frame to boxes_input or image_input by the
 * current tool; both keep the running gesture in edit.drag and change the document only when the
 * drag ends. A selected image carries two boxes, bbox where it lies in the file and rect where the
 * drag has it, and edit_move_resize_image acts on the difference. edit_tools_overlays also
 * completes clicks and reselections that waited for a page's images, so the wait ends only if it
 * is called on later frames.
 */
#include "modes/edit/edit_tools_page.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/app_state.h"
#include "documents/tabs.h"
#include "modes/edit/dashed_outline.h"
#include "modes/edit/image_edit.h"
#include "modes/edit/page_objects.h"
#include "modes/edit/redaction.h"
#include "platform/system_cursor.h"
#include "ui/draw.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "view/view_geometry.h"

namespace norvane {

namespace {

constexpr Rgba kRedactRed{224, 47, 34, 255};

Rgba accent(bool dark) { return dark ? Rgba{59, 179, 160, 255} : Rgba{31, 138, 122, 255}; }
Rgba box_grey(bool dark) { return dark ? Rgba{143, 143, 143, 255} : Rgba{138, 138, 138, 255}; }

PlaceBox image_box(const core::ImagePlacement& im) { return {im.bbox[0], im.bbox[1], im.bbox[2], im.bbox[3]}; }

bool box_holds(const PlaceBox& b, double x, double y) { return b.x0 <= x && x <= b.x1 && b.y0 <= y && y <= b.y1; }

// The topmost image of the page whose box holds the page point.
const core::ImagePlacement* image_under(const PageObjectsRef& objects, double x, double y) {
  // An empty reference finds nothing. The result points into the list of `objects`, so it may be
  // used only while that list is held.
  if (!objects) return nullptr;
  // The list is walked from its end, so where images overlap the later one wins.
  for (auto it = objects->images.rbegin(); it != objects->images.rend(); ++it)
    if (box_holds(image_box(*it), x, y)) return &*it;
  return nullptr;
}

// bbox and rect start out equal, so nothing counts as moved until a drag changes rect. The
// revision records which version of the file the operation index and the matrix were read from.
ImageSel selection_of(const core::ImagePlacement& im, std::uint64_t page, std::uint64_t rev) {
  const PlaceBox b = image_box(im);
  const core::Matrix& m = im.matrix;
  return ImageSel{page, im.op_index, {m.a, m.b, m.c, m.d, m.e, m.f}, b, b, rev};
}

ViewRect screen_box(const PageSlot& slot, const PageBox& b) {
  return page_rect_to_screen(slot, float(b.x0), float(b.y0), float(b.x1), float(b.y1));
}

// The pointer's position this frame, when known.
std::optional<ImVec2> pointer_pos() {
  const ImGuiIO& io = ImGui::GetIO();
  if (!ImGui::IsMousePosValid(&io.MousePos)) return std::nullopt;
  return io.MousePos;
}

// The page view reports a drag start on every frame of a drag that a mode keeps, and
// its end only for its own drags: a drag of Edit mode starts once and ends when the
// primary button is up.
bool drag_starts(const EditState& edit, const AreaResponse& r) { return r.drag_started && !edit_dragging(edit); }
bool drag_ends(const AreaResponse& r) { return r.drag_stopped || !ImGui::GetIO().MouseDown[0]; }

// Returns true on each frame a box is being drawn, the last one included, even when that box turns
// out too small to use.
bool boxes_input(AppShared& app, Doc& doc, const PageArea& area, const AreaResponse& r) {
  EditState& edit = doc.edit;
  // The boxes are aimed with the crosshair, over the page area and while one is drawn.
  if (r.hovered || std::holds_alternative<DragBox>(edit.drag)) show_crosshair_cursor();
  if (drag_starts(edit, r)) {
    // The box starts where the button went down, not where the pointer has got to by the time the
    // drag is recognised.
    const ImVec2 o = ImGui::GetIO().MouseClickedPos[0];
    if (const PageSlot* slot = page_slot_containing(area.slots, o.x, o.y)) {
      const ImVec2 p = screen_to_page(*slot, o.x, o.y);
      edit.drag = DragBox{slot->page, p.x, p.y, p.x, p.y};
    }
  }
  // A drag begun just above goes on from here in the same frame; without one there is nothing to
  // take.
  auto* box = std::get_if<DragBox>(&edit.drag);
  if (!box) return false;
  // If the page is no longer laid out or the pointer is unknown, the far corner stays where it
  // last was. Otherwise the pointer is clamped to the page's screen rectangle, so a box pulled
  // past the edge stops at the edge and stays on the page it started on.
  if (const PageSlot* slot = slot_of_page(area.slots, box->page); slot && pointer_pos()) {
    const ImVec2 p = *pointer_pos();
    const ImVec2 q =
        screen_to_page(*slot, std::clamp(p.x, slot->min_x, slot->max_x), std::clamp(p.y, slot->min_y, slot->max_y));
    box->x = q.x;
    box->y = q.y;
  }
  if (drag_ends(r)) {
    // The copy is needed because `box` points into edit.drag, and the next assignment destroys
    // what it points to.
    const DragBox b = *box;
    edit.drag = DragNone{};
    // A drag can run in any direction, so the corners are sorted: from (200, 300) to (120, 340)
    // gives 120, 300, 200, 340.
    const PageBox rect{std::min(b.start_x, b.x), std::min(b.start_y, b.y), std::max(b.start_x, b.x),
                       std::max(b.start_y, b.y)};
    // A box under 2 page units in either direction is dropped as a slip of the hand: 100 by 1.5
    // does nothing.
    if (rect.x1 - rect.x0 < 2.0 || rect.y1 - rect.y0 < 2.0) return true;
    if (edit.tool == EditTool::Whiteout) {
      if (auto error = edit_whiteout(app, doc, b.page, rect)) set_status(doc.status, *error);
    } else {
      const std::pair<std::uint64_t, PageBox> one{b.page, rect};
      redaction_marks_add(*app.worker, doc.file, edit, doc.status, std::span(&one, 1), app.tasks_wait);
    }
  }
  return true;
}

// Works in three steps: the hover cursor, then the start of a drag or a plain click, then the
// progress and end of a move or resize. A false result means that the frame's pointer input was
// not used here.
bool image_input(AppShared& app, Doc& doc, const PageArea& area, const AreaResponse& r) {
  EditState& edit = doc.edit;
  const EditDocRef ref = edit_doc_ref(app, doc);
  // The old selection and any waiting click go first, so a click beside the images deselects, and
  // a newer click replaces one still waiting.
  const auto select_at = [&](std::optional<ImVec2> at) {
    edit.selection.reset();
    edit.image_click.reset();
    if (!at) return;
    const PageSlot* slot = page_slot_containing(area.slots, at->x, at->y);
    if (!slot) return;
    const ImVec2 q = screen_to_page(*slot, at->x, at->y);
    const std::optional<PageObjectsRef> objects = edit_page_objects_when_ready(ref, slot->page);
    // A page still being listed picks its image once it is in.
    if (!objects) {
      edit.image_click = WaitingPoint{slot->page, q.x, q.y};
      return;
    }
    if (const auto* im = image_under(*objects, q.x, q.y))
      edit.selection = selection_of(*im, slot->page, doc.file.version);
  };

  const ImGuiIO& io = ImGui::GetIO();
  if (r.hovered && pointer_pos()) {
    const ImVec2 h = *pointer_pos();
    // Corners are tested before images because their reach extends beyond the image's box, and
    // inside it a resize takes precedence over a move.
    if (edit_image_corner_at(area.slots, doc, h.x, h.y)) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE);
    } else if (const PageSlot* slot = page_slot_containing(area.slots, h.x, h.y)) {
      const ImVec2 q = screen_to_page(*slot, h.x, h.y);
      if (image_under(edit_page_objects(ref, slot->page), q.x, q.y)) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    }
  }
  if (drag_starts(edit, r)) {
    const ImVec2 o = io.MouseClickedPos[0];
    // A corner is found only when there is a selection, which is why edit.selection can be
    // dereferenced here without another check.
    if (auto corner = edit_image_corner_at(area.slots, doc, o.x, o.y)) {
      edit.drag = DragResize{int(*corner), edit.selection->rect};
    } else if (const PageSlot* slot = page_slot_containing(area.slots, o.x, o.y)) {
      const ImVec2 q = screen_to_page(*slot, o.x, o.y);
      // A press inside the selected image's live box keeps that selection, even if another image
      // lies on top of it there. Otherwise the press selects first, so one gesture can pick an
      // image and move it.
      const bool on_selection =
          edit.selection && edit.selection->page == slot->page && box_holds(edit.selection->rect, q.x, q.y);
      if (!on_selection) select_at(o);
      // Nothing was under the press, or the page's images are still being listed; in the latter
      // case select_at has left a waiting click, and no drag begins.
      if (!edit.selection) return false;
      // The grab point and the starting box stay fixed for the whole drag; each frame is worked
      // out from them, so rounding doesn't build up.
      edit.drag = DragMove{{q.x, q.y}, edit.selection->rect};
    } else {
      return false;
    }
  } else if (!edit_dragging(edit)) {
    if (!r.clicked) return false;
    const bool had = edit.selection.has_value();
    select_at(pointer_pos());
    // A click counts as taken if it selected something or cleared a selection. With nothing
    // selected before or after, it is left to the caller.
    return had || edit.selection;
  }

  // edit.drag may hold another kind of drag, such as a DragBox, which is not handled here.
  if (!std::holds_alternative<DragMove>(edit.drag) && !std::holds_alternative<DragResize>(edit.drag)) return false;
  // The selection can be cleared while the button is held; the drag then has nothing to act on and
  // ends without a change.
  if (!edit.selection) {
    edit.drag = DragNone{};
    return false;
  }
  ImageSel& sel = *edit.selection;
  if (const PageSlot* slot = slot_of_page(area.slots, sel.page); slot && pointer_pos()) {
    const ImVec2 p = *pointer_pos();
    const ImVec2 q = screen_to_page(*slot, p.x, p.y);
    if (const auto* move = std::get_if<DragMove>(&edit.drag)) {
      // With a start of 100 to 150 across, a grab at 120 and the pointer at 135, dx is 15 and the
      // image spans 115 to 165. The pointer isn't clamped to the page here as it is in
      // boxes_input.
      const double dx = q.x - move->grab[0], dy = q.y - move->grab[1];
      sel.rect = {move->start.x0 + dx, move->start.y0 + dy, move->start.x1 + dx, move->start.y1 + dy};
    } else if (const auto* resize = std::get_if<DragResize>(&edit.drag)) {
      sel.rect = resized_box(resize->start, unsigned(resize->corner), q.x, q.y);
    }
  }
  if (drag_ends(r)) {
    // The drag is ended before the change is applied. `sel` must not be used after the call, since
    // that may reset or replace the selection it refers to. A drag that came back to its start
    // makes no change.
    edit.drag = DragNone{};
    edit_move_resize_image(app, doc);
  }
  return true;
}

// The box's dashed outline a pixel outside it, laid only within what the draw list
// shows.
void dashed_box(ImDrawList* dl, const ViewRect& b, ImU32 colour) {
  // The visible area is widened by 2 pixels, more than half the line's 1.5 width, so a side lying
  // just outside it still gets its visible part drawn.
  const ImVec2 lo = dl->GetClipRectMin(), hi = dl->GetClipRectMax();
  const ViewRect outline{b.min_x - 1, b.min_y - 1, b.max_x + 1, b.max_y + 1};
  for (const DashSegment& d : dashed_outline(outline, ViewRect{lo.x - 2, lo.y - 2, hi.x + 2, hi.y + 2}))
    dl->AddLine(ImVec2(d.x0, d.y0), ImVec2(d.x1, d.y1), colour, 1.5f);
}

}  // namespace

std::optional<unsigned> edit_image_corner_at(std::span<const PageSlot> slots, const Doc& doc, float x, float y) {
  if (!doc.edit.selection) return std::nullopt;
  const ImageSel& sel = *doc.edit.selection;
  const PageSlot* slot = slot_of_page(slots, sel.page);
  if (!slot) return std::nullopt;
  const PageBox& r = sel.rect;
  // Corners run (x0, y0), (x1, y0), (x1, y1), (x0, y1). resized_box relies on this numbering,
  // where `corner ^ 2` is the opposite corner, so the two must change together.
  const double corners[4][2] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}};
  for (unsigned k = 0; k < 4; ++k) {
    const ImVec2 s = page_to_screen(*slot, float(corners[k][0]), float(corners[k][1]));
    // The reach is in screen pixels, so it is the same at every zoom. On a small image the circles
    // overlap and the lower number wins: halfway along a side 30 pixels wide, corners 0 and 1 are
    // both 15 away and 0 is returned.
    if (std::hypot(s.x - x, s.y - y) <= 22.0f) return k;
  }
  return std::nullopt;
}

bool edit_tools_input(AppShared& app, Doc& doc, const PageArea& area, const AreaResponse& response) {
  // Without a worker no tool takes input, so the pointer stays with the caller.
  if (!app.worker) return false;
  switch (doc.edit.tool) {
    case EditTool::Text: return false;
    case EditTool::Image: return image_input(app, doc, area, response);
    case EditTool::Whiteout:
    case EditTool::Redact: return boxes_input(app, doc, area, response);
  }
  return false;
}

void edit_tools_overlays(AppShared& app, Doc& doc, const PageArea& area) {
  EditState& edit = doc.edit;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool dark = widgets_dark();
  // This gets the edit state before the marks are drawn, so what it changes there shows in the
  // same frame.
  if (app.worker) redaction_marks_check(*app.worker, doc.file, edit, doc.status, app.tasks_wait);

  // 1. The redaction marks, whatever the tool.
  for (const RedactionMark& m : edit.marks) {
    const PageSlot* slot = slot_of_page(area.slots, m.page);
    if (!slot) continue;
    const ViewRect r = screen_box(*slot, m.box);
    dl->AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), col(scaled(kRedactRed, 0.12f)));
    // The hatch lines slant at 45 degrees and begin a box height left of the box, so the clip has
    // to cut their ends. For a box from 0 to 100 across and 20 high they start at -20, -12 and so
    // on up to 92. The clip is intersected with the current one, which keeps them inside the page
    // view.
    dl->PushClipRect(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), true);
    const float h = r.height();
    for (float x = r.min_x - h; x < r.max_x; x += 8)
      dl->AddLine(ImVec2(x, r.max_y), ImVec2(x + h, r.min_y), col(scaled(kRedactRed, 0.35f)), 1);
    dl->PopClipRect();
    // The border is inset by half its 1.5 width, so the stroke lies wholly inside the marked box.
    dl->AddRect(ImVec2(r.min_x + 0.75f, r.min_y + 0.75f), ImVec2(r.max_x - 0.75f, r.max_y - 0.75f), col(kRedactRed), 0,
                0, 1.5f);
  }

  // 2. The box being dragged.
  if (const auto* box = std::get_if<DragBox>(&edit.drag)) {
    if (const PageSlot* slot = slot_of_page(area.slots, box->page)) {
      const ViewRect r = page_rect_to_screen(*slot, box->start_x, box->start_y, box->x, box->y);
      // White-out previews as solid white with a thin grey edge, since white alone would vanish on
      // a white page; redaction previews as a translucent red that leaves the content readable.
      const bool white = edit.tool == EditTool::Whiteout;
      const float w = white ? 1.0f : 1.5f;
      dl->AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y),
                        col(white ? Rgba{255, 255, 255, 255} : scaled(kRedactRed, 0.15f)));
      dl->AddRect(ImVec2(r.min_x + w / 2, r.min_y + w / 2), ImVec2(r.max_x - w / 2, r.max_y - w / 2),
                  col(white ? box_grey(dark) : kRedactRed), 0, 0, w);
    }
  }

  // 3. The images and the selection, with the Image tool; a click that waited for its
  // page's images picks one now that they are in.
  if (edit.tool != EditTool::Image) edit.image_click.reset(), edit.reselect.reset();
  if (edit.tool == EditTool::Image && app.worker) {
    const EditDocRef ref = edit_doc_ref(app, doc);
    // The page may have gone while the click waited, so its number is checked before its objects
    // are asked for.
    if (const std::optional<WaitingPoint> at = edit.image_click; at && at->page >= doc.file.page_count()) {
      edit.image_click.reset();
    } else if (at) {
      if (const std::optional<PageObjectsRef> objects = edit_page_objects_when_ready(ref, at->page)) {
        // The wait ends once the list is in, whether or not an image lies under the point.
        edit.image_click.reset();
        if (const auto* im = image_under(*objects, at->x, at->y))
          edit.selection = selection_of(*im, at->page, doc.file.version);
      }
    }
    // This comes after the waiting click, so an image the click has just selected ends the
    // reselection wait and is kept.
    edit_reselect_poll(app, doc);
    const Rgba a = accent(dark);
    for (const PageSlot& slot : area.slots) {
      PageObjectsRef objects = edit_page_objects(ref, slot.page);
      if (!objects) continue;
      for (const core::ImagePlacement& im : objects->images) {
        // The selected image is skipped because it gets a solid frame below. An operation index
        // identifies an image only within its page, so both are compared.
        if (edit.selection && edit.selection->page == slot.page && edit.selection->op == im.op_index) continue;
        dashed_box(dl, screen_box(slot, image_box(im)), col(scaled(a, 0.85f)));
      }
    }
    if (edit.selection) {
      const ImageSel& sel = *edit.selection;
      if (const PageSlot* slot = slot_of_page(area.slots, sel.page)) {
        const ViewRect live = screen_box(*slot, sel.rect);
        // While the live box is away from the file's, a faint frame marks the old place and a tint
        // fills the new one. This also covers the time between the end of a drag and the selection
        // being made again.
        if (boxes_differ(sel.rect, sel.bbox, 0.01)) {
          const ViewRect was = screen_box(*slot, sel.bbox);
          dl->AddRect(ImVec2(was.min_x - 0.5f, was.min_y - 0.5f), ImVec2(was.max_x + 0.5f, was.max_y + 0.5f),
                      col(scaled(a, 0.5f)), 0, 0, 1);
          dl->AddRectFilled(ImVec2(live.min_x, live.min_y), ImVec2(live.max_x, live.max_y), col(scaled(a, 0.12f)));
        }
        dl->AddRect(ImVec2(live.min_x - 0.75f, live.min_y - 0.75f), ImVec2(live.max_x + 0.75f, live.max_y + 0.75f),
                    col(a), 0, 0, 1.5f);
        const double corners[4][2] = {{sel.rect.x0, sel.rect.y0},
                                      {sel.rect.x1, sel.rect.y0},
                                      {sel.rect.x1, sel.rect.y1},
                                      {sel.rect.x0, sel.rect.y1}};
        for (const auto& c : corners) {
          const ImVec2 s = page_to_screen(*slot, float(c[0]), float(c[1]));
          // The handles are 12 pixels wide at any zoom, smaller than the 22 pixel reach of
          // edit_image_corner_at, so a near miss still grabs one.
          dl->AddRectFilled(ImVec2(s.x - 6, s.y - 6), ImVec2(s.x + 6, s.y + 6), col(Rgba{255, 255, 255, 255}), 3);
          dl->AddRect(ImVec2(s.x - 5.25f, s.y - 5.25f), ImVec2(s.x + 5.25f, s.y + 5.25f), col(a), 3, 0, 1.5f);
        }
      }
    }
  }
}

}  // namespace norvane
