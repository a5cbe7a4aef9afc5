// The automation words of text recognition: "ocr" (blocking, on the listed page or
// every page), "ocr-start" (the command as the person starts it) and "ocr-sample"
// (writes the scanned-page sample, no document needed).
#pragma once

#include <optional>
#include <string_view>

#include "selftest/automation.h"

namespace norvane {

struct AppState;
struct Doc;

// Runs "ocr" or "ocr-start" for the document and prints its reply or error; none when
// the word is neither.
std::optional<std::optional<AutomationWait>> ocr_automation_step(AppState& app, Doc& doc, std::string_view cmd,
                                                                 std::string_view rest);

// "ocr-sample <path>": the sample's picture beside the path (extension "png"), the
// one-page PDF at the path. Prints "scanned sample written" or the error.
std::optional<AutomationWait> ocr_sample_command(AppState& app, std::string_view rest);

}  // namespace norvane
