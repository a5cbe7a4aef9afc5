// The text being typed in Annotate mode: the typing box of a text box and the popup
// of a note, their opening and their commits into the document, the tool change and
// the one-step cancel of Esc, and deleting the selected markup.
#pragma once

#include <cstdint>
#include <optional>

#include "modes/annotate/markup.h"
#include "modes/annotate/tools.h"

namespace norvane {

struct AppShared;
struct Doc;

// Opens a new typing box for the point (its top-left corner 2 points left of it and a
// quarter of the text size plus 2 points above it), dropping any text typed before.
void annotate_start_text_box(AppShared& app, Doc& doc, std::uint64_t page, MarkupPoint at);
// Opens the typing box over an existing text box and clears the selection.
void annotate_edit_text_box(Doc& doc, std::uint64_t page, const Markup& markup);
// Closes the typing box and writes what changed ("Add Text", "Edit Text", "Delete Text").
// When the write fails (or waits for other work) the box opens again with everything
// typed once the answer comes, and the notice says why.
void annotate_commit_text_box(AppShared& app, Doc& doc);

// Selects the note and opens its popup on its text.
void annotate_open_note(Doc& doc, std::uint64_t page, const Markup& markup);
// Closes the popup and writes a changed text ("Edit Note"). When the write fails the
// popup opens again with the typed text once the answer comes, and the notice says why.
void annotate_commit_note(AppShared& app, Doc& doc);

// Commits both, then the Select tool, no selection and no gesture.
void annotate_commit_pending(AppShared& app, Doc& doc);
// What a tool tile, letter or the shape chooser does: commit both, set the tool, clear
// the selection and drop the gesture.
void annotate_choose_tool(AppShared& app, Doc& doc, MarkupTool tool);
// Esc in Annotate mode: one step of cancelling; false when there was nothing to cancel.
bool annotate_escape(AppShared& app, Doc& doc);
// Deletes the selected markup (Delete or Backspace, the Delete button).
void annotate_delete_selected(AppShared& app, Doc& doc);

// A copy of the cached markup at (page, index), or none.
std::optional<Markup> markup_get_closure(AppShared& app, Doc& doc, std::uint64_t page, std::uint64_t index);

}  // namespace norvane
