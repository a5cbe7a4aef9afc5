// The automation words of Annotate mode: choosing the tool, shape, colour, thickness
// and text size, listing the document's markups and selecting one.
#pragma once

#include <string_view>

#include "selftest/doc_step.h"

namespace norvane {

struct AppState;
struct Doc;

DocStepResult annotate_automation_step(AppState& app, Doc& doc, std::string_view cmd, std::string_view rest);

// One line per markup of the document, as "print-annots" prints them.
std::vector<std::string> annotate_markup_lines(AppState& app, Doc& doc);

}  // namespace norvane
