// The options and hints of Edit mode's image, white-out and redaction tools in the
// row under the toolbar: Add Image…, Delete and Rotate for pictures; Apply Redactions,
// Clear, the count of marks and Mark Matches for redaction.
#pragma once

#include <string>

#include "modes/edit/edit_row_layout.h"

namespace norvane {

struct AppState;
struct Doc;

// What the row looks after every frame: marks whose page changed, and the answer of
// the Add Image… dialog.
void edit_content_poll(AppState& app, Doc& doc);

// Draws the current tool's options from the row's right end leftwards, centred in the
// row (or, in a row that only measures, draws nothing); answers where the free space now
// ends.
float edit_content_options(AppState& app, Doc& doc, RightToLeft row);

// The hint line of the Image, Whiteout and Redact tools: its text and its icon (empty
// for none); nothing for the Text tool.
struct EditHint {
  std::string text;
  const char* icon = "";
};
EditHint edit_content_hint(const Doc& doc);

}  // namespace norvane
