// Annotate mode on the page: the pointer gestures that draw new markup, select, move
// and resize markup and open the typing box or a note, and the drawing over the pages
// (the live preview, the selection, the typing box and the note popup).
#pragma once

#include <optional>

#include <imgui.h>

#include "view/view_frame.h"

namespace norvane {

struct AppShared;
struct Doc;

// What the pointer did, as the Annotate branch reads it at its start.
struct PointerFacts {
  std::optional<ImVec2> pointer;     // absent when the pointer is not over the window
  std::optional<ImVec2> press;       // where the current press of the primary button began
  std::optional<double> press_time;  // when it began
  bool shift = false;
  bool space = false;   // Space held (and no text field typed in)
  bool middle = false;  // the middle button held
};
PointerFacts read_pointer_facts();

// The Annotate branch of the page view's input; true when it took this frame's pointer input.
bool annotate_page_input(AppShared& app, Doc& doc, const PageArea& area, const AreaResponse& response,
                         const PointerFacts& facts);
// The Annotate branch of the page view's overlays.
void annotate_overlays(AppShared& app, Doc& doc, const PageArea& area);
// What Annotate holds half-done is finished: the typing box and the note are written,
// the gesture is dropped and the selection cleared.
void annotate_commit_pending_edit(AppShared& app, Doc& doc);
// Makes the text markups that waited for their pages' characters once those are in;
// called every frame for every document.
void annotate_text_waiting_poll(AppShared& app, Doc& doc);

}  // namespace norvane
