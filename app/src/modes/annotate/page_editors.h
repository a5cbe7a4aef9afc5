// The two small editors Annotate mode shows on the page: the typing box of a text box
// and the popup of a note.
#pragma once

#include "view/view_frame.h"

namespace norvane {

struct AppShared;
struct Doc;

// The typing box over its page, while it is open and the page is laid out.
void annotate_typing_box(AppShared& app, Doc& doc, const PageArea& area);

// The note popup beside its note, while it is open and the note is there.
void annotate_note_popup(AppShared& app, Doc& doc, const PageArea& area);

// Where the 300-pixel-wide popup goes for a note covering `note` on the screen `screen`:
// right of the note, else left of it, never closer than 8 to the screen's edges.
ImVec2 note_popup_position(const ViewRect& note, const ViewRect& screen);

}  // namespace norvane
