// Edit mode's automation words: choosing the tool, adding text or replacing a line at
// a page point, and listing a page's images.
#pragma once

#include <string_view>

#include "selftest/doc_step.h"

namespace norvane {

struct AppState;
struct Doc;

// Runs an Edit word on the document; not its own for any other word, and for "tool"
// outside Edit mode.
DocStepResult edit_automation_step(AppState& app, Doc& doc, std::string_view word, std::string_view rest);

}  // namespace norvane
