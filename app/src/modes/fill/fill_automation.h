// Fill & Sign's automation words: choosing the tool, committing, filling and editing
// fields by name, printing the fields, and opening the sample form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "modes/fill/fill_state.h"

namespace norvane {

struct AppState;
struct Doc;

// Runs a Fill & Sign word on the document: none when the word isn't one of them (or
// "tool" outside Fill & Sign mode); otherwise the reply (printed when not empty) or
// the failure text.
std::optional<Expected<std::string>> fill_automation_step(AppState& app, Doc& doc, std::string_view word,
                                                          std::string_view rest);

// "fill-sample-form": queues the membership form to open as a new untitled document
// "Membership form"; answers "opened the sample form".
std::string fill_open_sample_form(AppState& app);

// The lines "print-fields" writes: one per field, then the typing line while a text
// field is being typed into.
std::vector<std::string> fill_field_lines(const std::vector<FormField>& fields,
                                          const std::optional<FieldTyping>& typing);

}  // namespace norvane
