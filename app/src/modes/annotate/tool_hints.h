// The one-time hint of each Annotate tool: shown the first time the tool is ever
// chosen, remembered in "annotate.hints_seen".
#pragma once

#include "base/settings.h"
#include "modes/annotate/annotate_state.h"

namespace norvane {

// When the tool changed since the hint was last worked out, works it out again: the
// tool's tip when its word is not in the seen list (which then gains it), else none.
void annotate_update_hint(Prefs& prefs, AnnotateState& state);

}  // namespace norvane
