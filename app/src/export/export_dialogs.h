// The content of the Export panel's four dialogs: Compress, Export as Images, Password
// and Make Markup Part of the Page. Each is drawn anew every frame from the document's
// export fields, changes only those fields, and answers what was pressed.
#pragma once

#include <cstdint>
#include <string>

#include "export/export_state.h"

namespace norvane {

// The label of the Export as Images button for n images.
std::string export_images_button_label(std::size_t images);

// Draws the open dialog at the cursor of the current window and answers this frame's
// action (None when nothing was pressed).
ExportAction export_dialogs(ExportDialog dialog, ExportState& fields, std::uint64_t page_count,
                            bool image_export_running, bool has_password);

}  // namespace norvane
