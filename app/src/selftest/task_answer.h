// For the self-test and the tests, where document tasks answer at once: the answer a
// call hands to its `done`, taken back as a value.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/expected.h"
#include "documents/doc_tasks.h"

namespace norvane {

// Calls `start` with a `done` and answers what that `done` was given ("The task didn’t
// answer." when it was not called).
template <class T, class F>
Expected<T> task_answer(F&& start) {
  auto got = std::make_shared<std::optional<Expected<T>>>();
  start(TaskDone<T>([got](AppShared&, Doc&, Expected<T> answer) { got->emplace(std::move(answer)); }));
  if (!*got) return unexpected(std::string("The task didn’t answer."));
  return std::move(**got);
}

}  // namespace norvane
