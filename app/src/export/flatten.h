// Make Markup Part of the Page: a copy of the document with its annotations and filled
// fields drawn into the pages. The open document is never changed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/expected.h"
#include "documents/doc_tasks.h"

namespace norvane {

// Makes the flattened bytes and writes them with the copy writer, as a document task.
// With no target the Save a Copy dialog is started and the copy is written when it is
// answered (`done` then gets an empty text). The outcome,
// "Saved {}. Its markup can’t be moved or changed.", "The flattened copy couldn’t be
// made: {why}." or "The copy couldn’t be saved: {}", becomes the document's status line
// and goes to `done`.
void flatten_save_copy(AppShared& app, Doc& doc, std::optional<std::filesystem::path> target,
                       TaskDone<std::string> done = {});

}  // namespace norvane
