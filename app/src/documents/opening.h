// Every way a file reaches a tab: a list of paths (dropped, chosen in the Open dialog,
// named on the command line or by a script), one PDF whose bytes are read already
// (also a locked tab's password attempt), and a PDF made in memory. In the window, files
// named by path are read and loaded on the PDF thread and their tabs come on later
// frames; elsewhere (tests, the self-test) every call waits for the PDF thread. Nothing
// is returned: success shows a tab, failure an error notice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "documents/disk_stamp.h"
#include "platform/file_dialog.h"

namespace norvane {

struct AppShared;
struct AppState;
struct RepairedFile;

// PDFs open one tab each, in order (a file already open only gets its tab activated;
// a protected one waits in a locked tab); all images together become one new untitled
// document, which opens last.
void open_paths(AppState& app, const std::vector<std::filesystem::path>& paths);

// Per frame: makes the tabs of the files whose loading has answered, in the order they
// were opened (with `wait`, waits for every one).
void poll_opening(AppState& app, bool wait = false);

// Opens the bytes read from `path` with the password (none, or the typed text even when
// empty); `stamp` is the file's as it was when they were read. A wrong or missing
// password leads to the path's locked tab, which keeps bytes and stamp; success replaces
// that locked tab in place, or adds a tab.
void open_pdf_tab(AppState& app, const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                  std::optional<std::string> password, std::optional<DiskStamp> stamp);

// Opens the file of the locked tab at `tab` with the password typed into it (its Open
// button).
void unlock_tab(AppState& app, std::size_t tab);

// A PDF made in memory (Combine, images) as a new, modified, untitled document.
void open_new_doc_tab(AppState& app, std::vector<std::uint8_t> bytes, std::string name, bool scan);

// Opens the repaired copy that a notice offered (a file PDFium refused), as the file's
// document marked changed, on a later frame (outside the window, at once).
void open_repaired_copy(AppState& app, std::shared_ptr<const RepairedFile> repaired);

// Starts the Open dialog; the chosen files reach open_paths from poll_open_dialog.
void open_file_dialog(AppState& app);

// Takes the Open dialog's answer once it has one. Called by the UI pass every frame.
void poll_open_dialog(AppState& app);

// The file filter of the Open and Combine Files dialogs: PDFs and pictures.
platform::FileFilter pdfs_and_images_filter();

// Looks at a file dialog that is up: once it has an answer, the dialog goes and the
// chosen paths come back (none chosen: cancelled); while it is still up, nothing (the
// dialog wakes the window when it answers).
std::optional<std::vector<std::string>> take_dialog_answer(std::unique_ptr<platform::FileDialog>& dialog);

}  // namespace norvane
