// Make Markup Part of the Page: a copy of the document with its annotations and filled
// fields drawn into the pages. The open document is never changed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/expected.h"

namespace norvane {

struct AppShared;
struct Doc;

// Makes the flattened bytes on the PDF thread (blocking) and writes them with the copy
// writer. With no target the Save a Copy dialog is started and the copy is written
// when it is answered (the answer is then an empty text). The outcome,
// "Saved {}. Its markup can’t be moved or changed.", "The flattened copy couldn’t be
// made." or "The copy couldn’t be saved: {}", also becomes the document's status line.
Expected<std::string> flatten_save_copy(AppShared& app, Doc& doc, std::optional<std::filesystem::path> target);

}  // namespace norvane
