// Filling a field by name with its answer handed back, for the self-test and the
// tests: on a lone file (or where document tasks answer at once) the answer is there
// when the call returns.
#pragma once

#include <string>
#include <string_view>

#include "modes/fill/fill_form.h"
#include "selftest/task_answer.h"

namespace norvane {

inline Expected<std::string> fill_set_field_by_name_now(FillDocRef doc, std::string_view name, std::string_view value) {
  return task_answer<std::string>([&](auto done) { fill_set_field_by_name(doc, name, value, std::move(done)); });
}

}  // namespace norvane
