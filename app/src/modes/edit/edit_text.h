// Changing a line of a page's text, or adding text, through the inline editor: where
// the editor opens and what it starts with, and how the typed text becomes one batch of
// edit operations and one undo step ("Add Text", "Edit Text" or "Delete Text").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "modes/edit/edit_doc.h"
#include "pdf/doc.h"

namespace norvane {

// The text of the characters from the first to the last whose box is wider than zero
// and whose centre lies in the box (edges included): line breaks as spaces, runs of
// spaces as one, no white space at the ends. Empty when no character counts.
std::string chars_text_in_rect(std::span<const PageChar> chars, double x0, double y0, double x1, double y1);

// Opens the editor at a page point: on the line under it (unless `new_only`), else on
// new text in the remembered style. What the editor held is committed first; when that
// text is refused for its characters, it stays open instead and nothing new opens.
// In the window, a page whose objects or characters are still being read keeps the
// click waiting (EditState::line_click) and the editor opens on a later frame; the
// typing waits for it meanwhile.
void edit_begin_text_at(EditDocRef doc, std::uint64_t page, double x, double y, bool new_only);
// Opens the editor of a waiting click once what it needs is in.
void edit_line_click_poll(EditDocRef doc);

// The batch and its undo label that the editor's text makes; none when nothing is to
// be applied (the text unchanged, or new text of only white space).
struct TextBatch {
  nlohmann::json ops;
  std::string label;
};
std::optional<TextBatch> edit_text_batch(const TextEditing& editor);

// Commits and closes the editor. Answers the error text (also put in the status line),
// none when nothing went wrong or there was nothing to apply. A text with a character
// the standard fonts can't write is refused before anything is applied: the editor
// stays open with its text, asking for the keyboard again, and no undo step is made.
std::optional<std::string> edit_commit_text(EditDocRef doc);

// Makes `tool` the current one: the editor is committed and closed, the image
// selection and the drag dropped. Choosing the current tool does nothing; a text
// refused for its characters keeps its editor open and the tool unchanged.
void edit_set_tool(EditDocRef doc, EditTool tool);

// What Edit mode has pending, committed before a save, print, close, mode switch or
// automation step: the editor (a refused text keeps it open, nothing lost), then the
// image selection, the drag and the clicks still waiting for their page's objects are
// dropped; Apply Redactions still waiting for its pages' text is carried out, the text
// waited for.
void edit_commit_pending(EditDocRef doc);

}  // namespace norvane
