// The page operations with their outcome handed back, for the self-test and the tests,
// where document tasks answer before the call returns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "modes/pages/extract_split.h"
#include "modes/pages/page_ops.h"
#include "selftest/task_answer.h"

namespace norvane {

// The wrapper hands pages_move a `done` made by task_answer, which gives back what that `done`
// received as the return value. The lambda holds references to this function's own parameters, so
// it has to run before the return. It also moves the page list out, so it can run only once: a
// second run would pass an emptied list.
inline Expected<bool> pages_move_now(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages, std::uint64_t gap) {
  return task_answer<bool>([&](auto done) { pages_move(app, doc, std::move(pages), gap, std::move(done)); });
}

inline Expected<std::string> pages_delete_now(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages) {
  return task_answer<std::string>([&](auto done) { pages_delete(app, doc, std::move(pages), std::move(done)); });
}

inline Expected<std::uint64_t> pages_insert_blank_now(AppShared& app, Doc& doc, std::uint64_t after) {
  return task_answer<std::uint64_t>([&](auto done) { pages_insert_blank(app, doc, after, std::move(done)); });
}

inline Expected<Done> pages_rotate_now(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages,
                                       std::int32_t degrees) {
  // `degrees` and the pages go on unchanged. Success carries only a Done, so a caller that wants
  // the new rotation has to read it from the document.
  return task_answer<Done>([&](auto done) { pages_rotate(app, doc, std::move(pages), degrees, std::move(done)); });
}

inline Expected<std::string> pages_insert_files_now(AppShared& app, Doc& doc, std::vector<std::filesystem::path> paths,
                                                    std::uint64_t gap) {
  // The paths are moved because this function owns its copy; the gap is a plain number and is
  // copied.
  return task_answer<std::string>(
      [&](auto done) { pages_insert_files(app, doc, std::move(paths), gap, std::move(done)); });
}

inline Expected<std::string> pages_extract_now(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages,
                                               std::filesystem::path path) {
  // The type given to task_answer must match the TaskDone that the operation takes, here the text
  // of an extract.
  return task_answer<std::string>(
      [&](auto done) { pages_extract_to_file(app, doc, std::move(pages), std::move(path), std::move(done)); });
}

inline Expected<SplitFiles> pages_split_now(AppShared& app, Doc& doc, std::vector<PageRange> plan,
                                            std::filesystem::path folder) {
  // The plan is a list of half-open ranges, such as {0, 4} for the first four pages, which
  // plan_split can build.
  return task_answer<SplitFiles>(
      [&](auto done) { pages_split(app, doc, std::move(plan), std::move(folder), std::move(done)); });
}

}  // namespace norvane
