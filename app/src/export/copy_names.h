// The names of the copies and page images that the Export panel writes, and the
// Save a Copy dialog that asks where a copy goes.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/expected.h"
#include "platform/file_dialog.h"

namespace norvane {

// The file-name stem of a document's copies: the name ("Untitled" when empty) without
// a final ".pdf" in any letter case; any other name comes back whole.
std::string export_default_name(const std::string& name);

// The path the person chose in the Save a Copy dialog: unchanged when its file name has
// an extension (a point after its first character), else with ".pdf" added.
std::filesystem::path save_copy_chosen_path(std::filesystem::path chosen);

// Starts the Save a Copy dialog, offering the suggested file name in the folder of the
// document's file (when it has one). Fails with the reason the dialog can't be shown.
Expected<std::unique_ptr<platform::FileDialog>> save_copy_dialog(const std::optional<std::filesystem::path>& doc_path,
                                                                 const std::string& suggested);

}  // namespace norvane
