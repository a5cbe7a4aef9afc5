// Filling form fields: acting on a clicked field by its kind, writing typed text,
// setting a field by its name, Esc, and switching the Fill & Sign tool. Every change
// is made by PDFium's form filling on the PDF thread and becomes one undo step
// "Fill Form".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "modes/fill/fill_fields.h"
#include "pdf/form_fill.h"

namespace norvane {

// Runs the fill job on the PDF thread; on its answer an error or refusal goes to the
// status line, a done fill records the undo step "Fill Form" and refreshes the
// document, and a fill that changed nothing leaves no trace.
void fill_run_job(FillDocRef doc, FillFieldJob job);

// The text size of the typing box for a text field: its own size above 0.5 points,
// else 0.62 × its height within 6 … 14 points.
float fill_typing_size(const FormField& field);

// Acts on the field with this page and annotation index by its kind: a text field
// starts typing (an earlier typing is dropped unwritten), a check box or radio button
// is clicked at once, a choice field opens its list. A read-only field only says
// "This field can’t be changed." in the status line.
void fill_begin_field(FillDocRef doc, WidgetRef widget);

// Ends the typing, writing the text when it differs from the field's value.
void fill_commit_field_text(FillDocRef doc);

// Sets the first field of the name from a text (check boxes: "toggle", an off word
// or on; choices: an option's label). `then` gets "filled {name}" or "{name} already
// {on|off}", else why not.
void fill_set_field_by_name(FillDocRef doc, std::string_view name, std::string_view value, FillDone<std::string> then);

// Cancels the first open thing: the signature window, the choice list, the typing, the
// text box, the placed item (nothing is written), then with the Sign tool the picked
// signature; false when nothing was open.
bool fill_escape(FillState& fill);

// Commits what is pending and switches to the tool.
void fill_commit_pending(FillDocRef doc, FillTool tool);

// What the page view's commit asks of Fill & Sign before a save, close, mode switch,
// print or automation command: the typed field text, the text box and the placed item
// are written, the list and the signature window are closed.
void fill_commit_pending_edit(FillDocRef doc);

}  // namespace norvane
