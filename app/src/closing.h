// Closing tabs and quitting: a modified document is offered for saving first, and
// quitting walks every modified document in turn before the window may close.
#pragma once

#include <cstddef>

#include "dialogs.h"

namespace norvane {

struct AppState;
struct Doc;

// Saves the document over its file, or through Save As when it has none. True when it
// was saved; false when nothing was saved (the failure has been shown, or Save As was
// cancelled).
bool save_doc(AppState& app, Doc& doc);
bool save_doc_as(AppState& app, Doc& doc);

// Carries out an answer of the save-changes prompt that is up.
void answer_save_prompt(AppState& app, SaveAnswer answer);

// After a tab was dealt with while quitting: prompts for the next modified document,
// or, with none left, writes the reading spots and the settings and lets the window
// close.
void continue_quitting(AppState& app);

}  // namespace norvane
