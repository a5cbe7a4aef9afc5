/*
 * Turns pointer input on a page into markups and paints what is in progress. Each frame
 * annotate_page_input starts a gesture, updates it or, once the button is up, passes it to
 * finish_gesture, which asks for the change to the document; plain clicks go to click instead. The
 * state shared between frames is doc.annotate, with the running gesture, the selection and the
 * open editors. Text gestures may end before their page's characters are read, so they queue in
 * text_waiting until annotate_text_waiting_poll can finish them. annotate_overlays only draws from
 * that state.
 */
#include "modes/annotate/annotate_page.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/app_state.h"
#include "app/notice.h"
#include "base/text.h"
#include "modes/annotate/builders.h"
#include "modes/annotate/changes.h"
#include "modes/annotate/editing.h"
#include "modes/annotate/markup_geometry.h"
#include "modes/annotate/markup_paint.h"
#include "modes/annotate/page_editors.h"
#include "modes/annotate/unicode_space.h"
#include "pdf/doc_calls.h"
#include "platform/system_cursor.h"
#include "ui/widgets.h"
#include "view/page_facts.h"
#include "view/view_select.h"

namespace norvane {

namespace {

// Distance in screen pixels from a handle's centre, on each axis, within which a press takes it;
// the area is a square 44 wide.
constexpr float kHandleReach = 22;
// Inside the markup's box only the handle itself (drawn 12 pixels square) grabs it:
// on a small markup the handles' reach would cover its whole body.
constexpr float kHandleReachInside = 7;
// A press this many pixels outside the box still counts as on the body, which makes thin markups
// easier to catch.
constexpr float kBodySlack = 6;

// These tools make their markup by dragging. While one is chosen, annotate_page_input claims the
// input even when nothing is happening.
bool draws_markup(MarkupTool t) {
  return t == MarkupTool::Highlight || t == MarkupTool::Underline || t == MarkupTool::Strike || t == MarkupTool::Pen ||
         t == MarkupTool::Shape;
}
bool marks_text(MarkupTool t) {
  return t == MarkupTool::Highlight || t == MarkupTool::Underline || t == MarkupTool::Strike;
}

// Gestures keep their points in page coordinates, so scrolling or zooming during a drag does not
// shift what was already drawn.
MarkupPoint page_point(const PageSlot& slot, ImVec2 p) {
  const ImVec2 q = screen_to_page(slot, p.x, p.y);
  return {q.x, q.y};
}

Rgb tool_colour(const AppShared& app, MarkupTool tool) {
  return MarkupPalette::colour(annotate_tool_colour(app.prefs, tool));
}
float tool_width(const AppShared& app) { return MARKUP_WIDTHS[annotate_width_index(app.prefs)]; }

std::vector<PageRect> page_rects(const std::vector<LineRect>& lines) {
  std::vector<PageRect> out;
  for (const LineRect& r : lines) out.push_back({r.x0, r.y0, r.x1, r.y1});
  return out;
}

// A press on a handle of the selected markup starts a resize whatever the tool; with
// the Select tool a press on its body starts a move.
bool grab_selected(AppShared& app, Doc& doc, const PageArea& area, ImVec2 p) {
  AnnotateState& st = doc.annotate;
  if (!st.selected) return false;
  // The selection is a page and an index, not the markup itself, so it is looked up again here and
  // may find nothing.
  const auto [page, index] = *st.selected;
  const PageSlot* slot = slot_of_page(area.slots, page);
  std::optional<Markup> m = slot ? markup_get(app, doc, page, index) : std::nullopt;
  if (!m) return false;
  std::optional<MarkupGesture> g;
  const ViewRect body = markup_screen_rect(*slot, *m);
  const bool inside = p.x >= body.min_x && p.x <= body.max_x && p.y >= body.min_y && p.y <= body.max_y;
  // The short reach applies to the Select tool alone, as it can also move the body. A press 10
  // pixels inward from a lone corner handle moves the markup with Select, but resizes it with Pen.
  const float reach = inside && st.tool == MarkupTool::Select ? kHandleReachInside : kHandleReach;
  for (const MarkupHandle& h : markup_handles(*m, *slot)) {
    // Where the reaches of two handles overlap, the first in the order of markup_handles wins.
    if (std::fabs(p.x - h.at.x) <= reach && std::fabs(p.y - h.at.y) <= reach) {
      g = MarkupGesture{};
      g->kind = GestureKind::Resize;
      g->handle = h.id;
      break;
    }
  }
  if (!g && st.tool == MarkupTool::Select) {
    const ViewRect& r = body;
    if (p.x >= r.min_x - kBodySlack && p.x <= r.max_x + kBodySlack && p.y >= r.min_y - kBodySlack &&
        p.y <= r.max_y + kBodySlack) {
      g = MarkupGesture{};
      g->kind = GestureKind::Move;
    }
  }
  if (!g) return false;
  g->page = page;
  // The untouched copy is taken before the markup is moved into dragged. Each update works from
  // it, and finish_gesture compares the two to see whether anything changed.
  g->before = *m;
  g->dragged = std::move(*m);
  g->press = page_point(*slot, p);
  st.gesture = std::move(g);
  return true;
}

// Whether the markups of the current revision are in, so that a press can find the markup
// under it; when they are not, the status line says so and the press does nothing.
bool markups_found(AppShared& app, Doc& doc) {
  if (markups_ready(app, doc)) return true;
  set_status(doc.status, kMarkupsStillReading);
  return false;
}

// The page's characters for a text gesture, as read so far (none while they are read:
// the window never waits for them).
PageCharsRef gesture_chars(AppShared& app, Doc& doc, const MarkupGesture& g) {
  // Without a worker there is nobody to read the page, and the answer is null for good, not just
  // for now.
  return app.worker ? chars_when_ready(*app.worker, doc.file, doc.view.facts, g.page) : nullptr;
}

// Finds the characters of the points a text gesture kept while its page was read.
void resolve_text_points(MarkupGesture& g, const std::vector<PageChar>& chars) {
  // The anchor is found first because it also stands in for the end when no end point was kept. If
  // no character is near it, the anchor stays empty and finish_gesture makes nothing.
  if (g.anchor_at) {
    g.anchor = nearest_char_index(chars, g.anchor_at->x, g.anchor_at->y, 24);
    if (!g.end_at) g.end = g.anchor;
    g.anchor_at.reset();
  }
  if (g.end_at) {
    // When no character is found, the end keeps the value it had.
    if (auto at = nearest_char_index(chars, g.end_at->x, g.end_at->y)) g.end = at;
    g.end_at.reset();
  }
}

// Whether a gesture's characters are at hand (those of a text gesture read, and its
// points found); any other gesture's are.
bool gesture_text_ready(AppShared& app, Doc& doc, MarkupGesture& g) {
  // A text gesture with no kept points has nothing left to find, so it passes without asking for
  // characters, even if its anchor is empty.
  if (g.kind != GestureKind::Text || (!g.anchor_at && !g.end_at)) return true;
  PageCharsRef chars = gesture_chars(app, doc, g);
  if (!chars) return false;
  resolve_text_points(g, *chars);
  return true;
}

// Decides what a drag does, in a fixed order: open editors are committed, then the selected
// markup's handles or body are tried, then the tool. True means the press is used up, even if no
// gesture began; false leaves it to the caller.
bool drag_start(AppShared& app, Doc& doc, const PageArea& area, const PointerFacts& f) {
  AnnotateState& st = doc.annotate;
  if ((!f.pointer && !f.press) || f.space || f.middle) return false;
  // The same button press can be reported again after its gesture is gone. Without this test it
  // would start a second one.
  if (f.press_time && *f.press_time == st.gesture_press_time) return true;  // its gesture was dropped
  annotate_commit_text_box(app, doc);
  annotate_commit_note(app, doc);
  // The press position is preferred because the pointer may have moved on by the time the drag is
  // reported, and the gesture should begin where the button went down.
  const ImVec2 p = f.press ? *f.press : *f.pointer;
  if (grab_selected(app, doc, area, p)) return true;
  const PageSlot* slot = page_slot_containing(area.slots, p.x, p.y);
  if (!slot) return false;
  const MarkupPoint q = page_point(*slot, p);
  MarkupGesture g;
  g.page = slot->page;
  switch (st.tool) {
    case MarkupTool::Select: {
      if (!markups_found(app, doc)) return true;
      std::optional<Markup> hit = markup_hit_test(app, doc, *slot, p.x, p.y);
      if (!hit) {
        // Dragging from an empty spot deselects and is not taken.
        st.selected.reset();
        return false;
      }
      // One press both selects and starts the move. If the pointer does not change the markup,
      // finish_gesture writes nothing and the selection remains.
      st.selected = std::pair{slot->page, hit->index};
      g.kind = GestureKind::Move;
      g.before = *hit;
      g.dragged = std::move(*hit);
      g.press = q;
      st.gesture = std::move(g);
      return true;
    }
    case MarkupTool::Highlight:
    case MarkupTool::Underline:
    case MarkupTool::Strike: {
      g.kind = GestureKind::Text;
      // There are three cases: with characters at hand the anchor is found now; while they are
      // being read the point is kept in anchor_at; without a worker neither is set and the gesture
      // makes nothing in the end.
      if (PageCharsRef chars = gesture_chars(app, doc, g))
        g.anchor = nearest_char_index(*chars, q.x, q.y, 24);
      else if (app.worker)
        g.anchor_at = q;
      g.end = g.anchor;
      break;
    }
    case MarkupTool::Pen:
      g.kind = GestureKind::Ink;
      g.points = {q};
      break;
    case MarkupTool::Shape:
      g.kind = GestureKind::Shape;
      g.start = g.finish = q;
      break;
    case MarkupTool::Text:
    // The text box and note tools act on a click, so a drag is not theirs.
    case MarkupTool::Note: return false;
  }
  st.gesture = std::move(g);
  // Starting new markup drops the old selection; starting a move or resize returned earlier and
  // keeps it.
  st.selected.reset();
  return true;
}

// Needs a running gesture and a known pointer position, both of which annotate_page_input checks
// before calling.
void update_gesture(AppShared& app, Doc& doc, const PageArea& area, const PointerFacts& f) {
  MarkupGesture& g = *doc.annotate.gesture;
  const PageSlot* slot = slot_of_page(area.slots, g.page);
  // A page that has no slot in the view has no coordinates to convert, so the gesture keeps its
  // last state.
  if (!slot) return;
  const ImVec2 p = *f.pointer;
  switch (g.kind) {
    case GestureKind::Text: {
      if (!app.worker) return;
      // Outside the page the pointer is pulled to the nearest edge, so a text selection can be
      // dragged past the margin and still follow it.
      const float cx = std::clamp(p.x, slot->min_x, slot->max_x), cy = std::clamp(p.y, slot->min_y, slot->max_y);
      const MarkupPoint q = page_point(*slot, ImVec2(cx, cy));
      PageCharsRef chars = gesture_chars(app, doc, g);
      if (!chars) {
        // Each frame overwrites the kept point, so only the latest position is looked up once the
        // characters arrive.
        g.end_at = q;
        break;
      }
      // This may set the end from an old kept point, so the current pointer is applied after it.
      resolve_text_points(g, *chars);
      if (auto at = nearest_char_index(*chars, q.x, q.y)) g.end = at;
      break;
    }
    case GestureKind::Ink: {
      const MarkupPoint q = page_point(*slot, p);
      // Points closer than 0.6 page units to the last kept one are skipped, so a resting pointer
      // does not pile up points.
      if (g.points.empty() || std::hypot(q.x - g.points.back().x, q.y - g.points.back().y) > 0.6f)
        g.points.push_back(q);
      break;
    }
    case GestureKind::Shape: {
      MarkupPoint end = page_point(*slot, p);
      if (f.shift) {
        const float dx = end.x - g.start.x, dy = end.y - g.start.y;
        const ShapeKind shape = annotate_shape(app.prefs);
        if (doc.annotate.tool == MarkupTool::Shape && (shape == ShapeKind::Line || shape == ShapeKind::Arrow)) {
          const float step = std::numbers::pi_v<float> / 4;
          // Lines and arrows snap to multiples of 45 degrees and keep their length. With dx=10 and
          // dy=4 the angle is about 21.8 degrees, which rounds to 0, so the end lies 10.77 units
          // straight along x.
          const float angle = std::round(std::atan2(dy, dx) / step) * step;
          const float length = std::hypot(dx, dy);
          end = {g.start.x + length * std::cos(angle), g.start.y + length * std::sin(angle)};
        } else {
          // Other shapes become square on the longer side while each axis keeps its direction:
          // dx=30 and dy=-12 give 30 and -30.
          const float m = std::max(std::fabs(dx), std::fabs(dy));
          end = {g.start.x + std::copysign(m, dx), g.start.y + std::copysign(m, dy)};
        }
      }
      g.finish = end;
      break;
    }
    case GestureKind::Move:
    case GestureKind::Resize:
      // The drag is worked out from the original and the first press, not from the previous frame,
      // so rounding does not build up and going back to the press undoes it.
      g.dragged = markup_drag(g.before, g.kind == GestureKind::Move ? DragMode::Move : DragMode::Resize, g.handle,
                              g.press, page_point(*slot, p));
      break;
  }
}

// Takes the gesture by value, as callers have already removed it from the state or the queue. Each
// early return means that nothing is made.
void finish_gesture(AppShared& app, Doc& doc, MarkupGesture g) {
  AnnotateState& st = doc.annotate;
  // A queued gesture carries the tool it was released with, because the user may have chosen
  // another since.
  const MarkupTool tool = g.text_tool.value_or(st.tool);
  switch (g.kind) {
    case GestureKind::Text: {
      if (!g.anchor || !g.end || !app.worker) return;
      PageCharsRef chars = worker_page_chars(*app.worker, doc.file, g.page);
      if (!chars) return;
      // Dragging backwards gives an end before the anchor, so the two are put in order. Both are
      // inclusive, while selection_rects is given an exclusive end: anchor 12 and end 7 become 7
      // to 12, passed as 7 and 13.
      const std::size_t a = std::min(*g.anchor, *g.end), b = std::max(*g.anchor, *g.end);
      std::string text;
      // On a page without characters size() - 1 wraps to the largest number, and the second test
      // is what stops the loop.
      for (std::size_t i = a; i <= std::min(b, chars->size() - 1) && i < chars->size(); ++i)
        append_utf8(text, (*chars)[i].ch);
      // A selection of nothing but white space makes no markup.
      if (trim_unicode_space(text).empty()) return;
      const std::vector<PageRect> rects = page_rects(selection_rects(*chars, a, b + 1));
      const std::vector<Markup> made = make_text_markups(tool, rects, tool_colour(app, tool));
      const std::string label = made.empty() ? std::string("Markup") : markup_kind_name(made.front());
      markups_add(app, doc, g.page, made, label, notice_failure<std::vector<std::uint64_t>>());
      return;
    }
    case GestureKind::Ink: {
      // A stroke needs two kept points, so a press that hardly moved leaves no dot.
      if (g.points.size() < 2) return;
      std::optional<Markup> m = make_ink_markup(g.points, tool_colour(app, MarkupTool::Pen), tool_width(app));
      if (!m) return;
      markups_add(app, doc, g.page, {*m}, "Drawing", notice_failure<std::vector<std::uint64_t>>());
      return;
    }
    case GestureKind::Shape: {
      // A drag of 4 page units or less counts as a slip and makes no shape.
      if (std::hypot(g.finish.x - g.start.x, g.finish.y - g.start.y) <= 4) return;
      std::optional<Markup> m = make_shape_markup(annotate_shape(app.prefs), g.start, g.finish,
                                                  tool_colour(app, MarkupTool::Shape), tool_width(app));
      if (!m) return;
      // The new shape is selected once it is in.
      markups_add(app, doc, g.page, {*m}, markup_kind_name(*m),
                  [page = g.page](AppShared& app, Doc& doc, Expected<std::vector<std::uint64_t>> added) {
                    if (!added)
                      show_error_notice(app, kMarkupChangeFailed, added.error());
                    else if (!added->empty())
                      doc.annotate.selected = std::pair{page, added->front()};
                  });
      return;
    }
    case GestureKind::Move:
    case GestureKind::Resize: {
      // A press that ends where it began leaves rectangle and line equal, and the document is not
      // written.
      if (g.dragged.rect == g.before.rect && g.dragged.line == g.before.line) return;
      const bool resize = g.kind == GestureKind::Resize;
      const std::string label = (resize ? "Resize " : "Move ") + markup_kind_name(g.before);
      // The markup stays selected, whether or not it could be written.
      markup_replace(app, doc, g.page, g.dragged, resize && is_editable_subtype(g.before.subtype), label,
                     [page = g.page, index = g.before.index](AppShared& app, Doc& doc, Expected<Done> written) {
                       if (!written) show_error_notice(app, kMarkupChangeFailed, written.error());
                       doc.annotate.selected = std::pair{page, index};
                     });
      return;
    }
  }
}

// Handles a press and release without a drag. An open editor takes the click first, then the tool
// decides; true means that the click was used.
bool click(AppShared& app, Doc& doc, const PageArea& area, const PointerFacts& f) {
  AnnotateState& st = doc.annotate;
  if (!f.pointer) return false;
  // Compared by press time, so the click that closed a note does not also act on the page below
  // it.
  if (f.press_time && *f.press_time == st.note_closed_press_time) return true;  // it closed a note
  if (st.text_box) {
    // The click that commits an editor does nothing else, so it cannot start a second text box by
    // accident.
    annotate_commit_text_box(app, doc);
    return true;
  }
  if (st.note) {
    annotate_commit_note(app, doc);
    return true;
  }
  const ImVec2 p = *f.pointer;
  const PageSlot* slot = page_slot_containing(area.slots, p.x, p.y);
  if (!slot) {
    st.selected.reset();
    return false;
  }
  const MarkupPoint q = page_point(*slot, p);
  // Selecting, and the text box and note tools, first look for the markup under the press.
  const bool finds = st.tool == MarkupTool::Select || st.tool == MarkupTool::Text || st.tool == MarkupTool::Note;
  if (finds && !markups_found(app, doc)) return true;
  // The other tools try a hit test only if the markups are already read; otherwise they treat the
  // click as one on an empty spot.
  std::optional<Markup> hit =
      finds || markups_ready(app, doc) ? markup_hit_test(app, doc, *slot, p.x, p.y) : std::nullopt;
  switch (st.tool) {
    case MarkupTool::Select:
      if (!hit) {
        st.selected.reset();
        return false;
      }
      st.selected = std::pair{slot->page, hit->index};
      // In PDF the subtype "Text" is a sticky note, while text typed on the page is "FreeText".
      if (hit->subtype == "Text") annotate_open_note(doc, slot->page, *hit);
      return true;
    case MarkupTool::Text:
      // A click on an existing text box edits it instead of laying a new one over it.
      if (hit && hit->subtype == "FreeText") {
        annotate_edit_text_box(doc, slot->page, *hit);
      } else {
        const float size = TEXT_SIZES[annotate_text_size_index(app.prefs)];
        // The new box is given a point whose y is 0.8 of the text size less than that of the
        // click: at size 10 it is 8 units less.
        annotate_start_text_box(app, doc, slot->page, MarkupPoint{q.x, q.y - 0.8f * size});
      }
      return true;
    case MarkupTool::Note: {
      if (hit && hit->subtype == "Text") {
        annotate_open_note(doc, slot->page, *hit);
        return true;
      }
      const Markup note = make_note_markup(q, tool_colour(app, MarkupTool::Note), std::string());
      // The new note opens its popup once it is in.
      markups_add(app, doc, slot->page, {note}, "Note",
                  [page = slot->page](AppShared& app, Doc& doc, Expected<std::vector<std::uint64_t>> added) {
                    if (!added) {
                      show_error_notice(app, kMarkupChangeFailed, added.error());
                    } else if (!added->empty()) {
                      // The note is looked up again by the index it was given, since the local
                      // copy was made before it was added.
                      if (std::optional<Markup> m = markup_get_closure(app, doc, page, added->front()))
                        annotate_open_note(doc, page, *m);
                    }
                  });
      return true;
    }
    default:
      // With a drawing tool a click makes nothing; it selects the markup under it or clears the
      // selection.
      if (hit)
        st.selected = std::pair{slot->page, hit->index};
      else
        st.selected.reset();
      return true;
  }
}

}  // namespace

// Gathers this frame's pointer state once, so that the handlers work from the same values.
PointerFacts read_pointer_facts() {
  const ImGuiIO& io = ImGui::GetIO();
  PointerFacts f;
  if (ImGui::IsMousePosValid()) f.pointer = io.MousePos;
  // The release frame still reports its press, because a click or the end of a drag is handled in
  // that frame and needs to know where and when it began.
  if (io.MouseDown[0] || io.MouseReleased[0]) {
    f.press = io.MouseClickedPos[0];
    // The time serves as the identity of a press: it stays the same while the button is down and
    // is compared for equality in drag_start and click.
    f.press_time = io.MouseClickedTime[0];
  }
  f.shift = io.KeyShift;
  // Space typed into a text field must not count as the panning key.
  f.space = ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Space)) && !io.WantTextInput;
  f.middle = io.MouseDown[2];
  return f;
}

// Returns true when the page's own handling takes the input, so the caller should not use it for
// the view. A running gesture comes first, then a new drag, then a click.
bool annotate_page_input(AppShared& app, Doc& doc, const PageArea& area, const AreaResponse& response,
                         const PointerFacts& f) {
  annotate_sync_revision(doc);
  AnnotateState& st = doc.annotate;
  const MarkupTool tool = st.tool;
  // While Space or the middle button is held the drag belongs to panning, so the tool's cursor is
  // not shown either.
  const bool pan = f.space || f.middle;

  if (response.hovered && f.pointer && !pan && page_slot_containing(area.slots, f.pointer->x, f.pointer->y)) {
    if (marks_text(tool) || tool == MarkupTool::Text)
      ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    else if (tool == MarkupTool::Pen || tool == MarkupTool::Shape)
      show_crosshair_cursor();
  }

  // Until the markups of a new revision are read, new markup is drawn as usual; a press
  // that must find the markup under it says on the status line that it could not.
  (void)markups_ready(app, doc);

  // While the button stays down a gesture goes on; the frame after the release ends it.
  const bool held = response.drag_started || response.dragged;
  // A stale gesture is not updated or finished here; input goes on to the branches below as if
  // there were none.
  if (st.gesture && !st.gesture->stale) {
    if (!f.pointer) {
      if (!held) st.gesture->stale = true;  // released outside the window: it stays
      return true;
    }
    update_gesture(app, doc, area, f);
    // Within 16 pixels of the top or bottom edge the view scrolls 12 units per frame, even if the
    // pointer rests there.
    if (f.pointer->y > area.view.max_y - 16)
      doc.view.scroll_y += 12;
    else if (f.pointer->y < area.view.min_y + 16)
      doc.view.scroll_y -= 12;
    if (!held) {
      // The gesture leaves the state before it is finished, so the code that handles the result
      // finds none running.
      MarkupGesture g = std::move(*st.gesture);
      st.gesture.reset();
      // Anything already waiting makes this gesture wait too, whatever its kind. A pen stroke
      // released after a highlight that is still waiting goes behind it, which keeps the order in
      // which they were drawn.
      if (st.text_waiting.empty() && gesture_text_ready(app, doc, g)) {
        finish_gesture(app, doc, std::move(g));
      } else {
        // Made once its page's characters are read, after those released before it.
        g.text_tool = st.tool;
        st.text_waiting.push_back(std::move(g));
      }
    }
    return true;
  }
  if (response.drag_started) {
    const bool taken = drag_start(app, doc, area, f);
    // Remembered so that drag_start can recognise this press if its gesture is dropped while the
    // button is still down.
    if (st.gesture && f.press_time) st.gesture_press_time = *f.press_time;
    return taken;
  }
  // A drag that was refused at its start stays refused until it ends, so it is not handed to a
  // tool halfway.
  if (response.dragged || response.drag_stopped) return false;
  if (response.clicked) return click(app, doc, area, f);
  // With no press going on, the input is still claimed for an open text box or a tool that draws
  // by dragging.
  return st.text_box.has_value() || draws_markup(tool);
}

// Typed text and notes are kept, but a drag still in progress is thrown away without a change to
// the document.
void annotate_commit_pending_edit(AppShared& app, Doc& doc) {
  annotate_commit_text_box(app, doc);
  annotate_commit_note(app, doc);
  // Text markups whose pages are still read stay waiting: annotate_text_waiting_poll
  // makes them once their characters are in, in whatever mode.
  doc.annotate.gesture.reset();
  doc.annotate.selected.reset();
}

void annotate_text_waiting_poll(AppShared& app, Doc& doc) {
  std::deque<MarkupGesture>& waiting = doc.annotate.text_waiting;
  // Only the front is tested, so a page still being read holds back those behind it. The test also
  // finds the characters of the kept points, which finish_gesture needs.
  while (!waiting.empty() && app.worker && gesture_text_ready(app, doc, waiting.front())) {
    MarkupGesture g = std::move(waiting.front());
    // Taken off the queue before it is finished, so a gesture that makes nothing is not tried
    // again.
    waiting.pop_front();
    finish_gesture(app, doc, std::move(g));
  }
}

// Paints one thing at a time: landing markups first, else the running gesture, else the outline of
// the selection. The page itself is not drawn here.
void annotate_overlays(AppShared& app, Doc& doc, const PageArea& area) {
  AnnotateState& st = doc.annotate;
  const bool dark = app.gui && app.gui->dark();
  const Rgba accent = dark ? Rgba{96, 176, 255, 255} : Rgba{0, 103, 192, 255};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Keeps the painted markups inside the view area; the matching pop comes before the two editors
  // are shown.
  dl->PushClipRect(ImVec2(area.view.min_x, area.view.min_y), ImVec2(area.view.max_x, area.view.max_y), true);
  if (st.landing) {
    if (const PageSlot* slot = slot_of_page(area.slots, st.landing->page)) {
      for (const Markup& m : st.landing->markups) {
        paint_markup(dl, *slot, m);
        if (st.landing->selected) paint_markup_selection(dl, *slot, m, accent, dark);
      }
    }
  } else if (!st.gesture) {
    if (st.selected) {
      const auto [page, index] = *st.selected;
      if (const PageSlot* slot = slot_of_page(area.slots, page)) {
        // The markup may be gone or not found at this index, in which case no outline is drawn.
        if (std::optional<Markup> m = markup_get(app, doc, page, index))
          paint_markup_selection(dl, *slot, *m, accent, dark);
      }
    }
  } else if (const PageSlot* slot = slot_of_page(area.slots, st.gesture->page)) {
    const MarkupGesture& g = *st.gesture;
    switch (g.kind) {
      case GestureKind::Move:
      case GestureKind::Resize:
        paint_markup(dl, *slot, g.dragged);
        paint_markup_selection(dl, *slot, g.dragged, accent, dark);
        break;
      case GestureKind::Text: {
        // The preview uses characters that are already cached, so it appears once the page has
        // been read and both ends are found.
        PageCharsRef chars = cached_chars(doc.file, g.page);
        if (!g.anchor || !g.end || !chars) break;
        const std::size_t a = std::min(*g.anchor, *g.end), b = std::max(*g.anchor, *g.end);
        const std::vector<PageRect> rects = page_rects(selection_rects(*chars, a, b + 1));
        // The preview comes from the same builder as the final markup, so rectangles and colour
        // match what the release will make.
        for (const Markup& m : make_text_markups(st.tool, rects, tool_colour(app, st.tool))) paint_markup(dl, *slot, m);
        break;
      }
      case GestureKind::Ink: {
        // Widths are in page units, so they grow with the zoom: a width of 2 at scale 1.5 is drawn
        // 3 pixels wide.
        const float w = tool_width(app) * slot->scale;
        if (w <= 0 || g.points.size() < 2) break;
        std::vector<ImVec2> pts;
        for (const MarkupPoint& p : g.points) pts.push_back(page_to_screen(*slot, p.x, p.y));
        const auto& c = MarkupPalette::swatch[annotate_tool_colour(app.prefs, MarkupTool::Pen)];
        dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), IM_COL32(c[0], c[1], c[2], 255), 0, w);
        break;
      }
      case GestureKind::Shape:
        // Built afresh each frame from the two points and the current preferences; nothing is
        // stored until the release.
        if (std::optional<Markup> m = make_shape_markup(annotate_shape(app.prefs), g.start, g.finish,
                                                        tool_colour(app, MarkupTool::Shape), tool_width(app)))
          paint_markup(dl, *slot, *m);
        break;
    }
  }
  dl->PopClipRect();
  annotate_typing_box(app, doc, area);
  annotate_note_popup(app, doc, area);
}

}  // namespace norvane
