// For the self-test and the tests, where document tasks answer at once: the answer a
// call hands to its `done`, taken back as a value.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "base/expected.h"

namespace norvane {

// Calls `start` with a `done` (it takes any arguments ending with the Expected<T>) and
// answers what that `done` was given ("The task didn’t answer." when it was not called).
template <class T, class F>
Expected<T> task_answer(F&& start) {
  auto got = std::make_shared<std::optional<Expected<T>>>();
  start([got](auto&&... args) {
    auto all = std::forward_as_tuple(args...);
    got->emplace(std::move(std::get<sizeof...(args) - 1>(all)));
  });
  if (!*got) return unexpected(std::string("The task didn’t answer."));
  return std::move(**got);
}

}  // namespace norvane
