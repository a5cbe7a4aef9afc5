// Combine Files and Images to PDF from the window: the dialog that asks for the files,
// and one job on the PDF thread whose document opens as a new untitled tab.
#pragma once

#include <filesystem>
#include <vector>

namespace norvane {

struct AppState;

// Shows the open dialog for several files; the choice reaches combine_files from
// poll_combine_dialog. Images only: the "Images to PDF" form of the dialog.
void combine_files_dialog(AppState& app, bool images_only);
// Looks at the dialog, and at files being combined, once a frame.
void poll_combine_dialog(AppState& app);

// Joins the files, in order, into one new untitled document: the PDF thread reads and
// joins them, and the new tab opens when it answers. One combine runs at a time.
void combine_files(AppState& app, std::vector<std::filesystem::path> paths, bool images_only);

}  // namespace norvane
