// Saving the compressed and the flattened copy with the outcome handed back, for the
// self-test and the tests, where document tasks answer before the call returns.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "export/compress.h"
#include "export/flatten.h"
#include "selftest/task_answer.h"

namespace norvane {

inline Expected<std::string> compress_save_copy_now(AppShared& app, Doc& doc, std::size_t preset,
                                                    std::optional<std::filesystem::path> target) {
  return task_answer<std::string>(
      [&](auto done) { compress_save_copy(app, doc, preset, std::move(target), std::move(done)); });
}

inline Expected<std::string> flatten_save_copy_now(AppShared& app, Doc& doc,
                                                   std::optional<std::filesystem::path> target) {
  return task_answer<std::string>([&](auto done) { flatten_save_copy(app, doc, std::move(target), std::move(done)); });
}

}  // namespace norvane
