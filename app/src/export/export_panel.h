// The Export panel: the dropdown menu under the top bar's Export button and the card
// of the dialog it opens, for the document of the current tab, and the carrying out of
// what the dialog answers.
#pragma once

#include <optional>
#include <string>

#include "export/export_state.h"
#include "ui/widgets.h"

namespace norvane {

struct AppShared;
struct AppState;
struct Doc;

// The menu's five items: the four dialogs, then Print.
enum class ExportMenuItem { Compress, Images, Password, Flatten, Print };

// Draws the menu and the open dialog every frame, given the Export button's response.
void export_panel(AppState& app, Doc& doc, const Response& button);

// Draws the menu's content; the item clicked this frame, or none.
std::optional<ExportMenuItem> export_panel_items();

// Opens a dialog as the menu does: empties the password fields; Compress also starts
// the measurement.
void export_open_dialog(AppShared& app, Doc& doc, ExportDialog dialog);

// Carries out a dialog's answer (the dialog is closed first for every answer but None).
void export_apply_action(AppShared& app, Doc& doc, const ExportAction& action);

// The options an image export takes from the document's export fields.
ImageExportOptions export_image_options(const Doc& doc);

// Collects the answer of the file or folder dialog a copy or image export waits on,
// and finishes that step.
void export_file_choice_poll(AppShared& app, Doc& doc);

// "Printing…", "Exporting images…" or "Compressing…" while that work runs for the
// document, in that order.
std::optional<std::string> export_busy_label(const Doc& doc);

}  // namespace norvane
