// The automation words of Pages mode: page operations, extract and split without
// dialogs, the selection, the thumbnail size, pointer input for the grid, and a
// listing of the pages.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "selftest/doc_step.h"

namespace norvane {

struct AppState;
struct Doc;

DocStepResult pages_automation_step(AppState& app, Doc& doc, std::string_view word, std::string_view rest);

// The file names of the paths, joined with " | ".
std::string join_paths_text(const std::vector<std::filesystem::path>& paths);

// "pages: {n}; selected: {list}" and one line per page: number, shown size, rotation
// and the first six words of its text.
std::string pages_state_text(AppState& app, Doc& doc);

}  // namespace norvane
