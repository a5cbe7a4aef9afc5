// Edit mode's automation words: choosing the tool, adding text or replacing a line at
// a page point, and listing a page's images.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "selftest/doc_step.h"

namespace norvane {

struct AppState;
struct Doc;

// Runs an Edit word on the document; not its own for any other word, and for "tool"
// outside Edit mode.
DocStepResult edit_automation_step(AppState& app, Doc& doc, std::string_view word, std::string_view rest);

// A number argument: plain decimal or exponent notation, an optional sign, finite.
std::optional<double> parse_decimal(std::string_view text);

// The rest of a line split at white space.
std::vector<std::string> split_words(std::string_view rest);

}  // namespace norvane
