// Showing a file in the desktop's file manager, selected in its folder.
#pragma once

#include <filesystem>

namespace norvane::platform {

// A folder is opened; a file is shown selected through the file manager's ShowItems
// call, or, when nothing answers it, its folder is opened. Nobody waits for it and a
// failure is not reported.
void show_in_folder(const std::filesystem::path& path);

}  // namespace norvane::platform
