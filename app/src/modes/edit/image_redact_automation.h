// The automation words of Edit mode's image and redaction tools: "add-image",
// "redact-mark-matches" and "redact-apply".
#pragma once

#include <string_view>

#include "selftest/doc_step.h"

namespace norvane {

struct AppState;
struct Doc;

DocStepResult edit_image_redact_step(AppState& app, Doc& doc, std::string_view word, std::string_view rest);

}  // namespace norvane
