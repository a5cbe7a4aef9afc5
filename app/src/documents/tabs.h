// The tab list and the records every part of the window reaches: the open document
// (`Doc`, with its file-level `DocFile`), the file that waits for its password
// (`LockedFile`), the error notice, and the small operations shared on them.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/mode.h"
#include "base/settings.h"
#include "base/text.h"
#include "documents/disk_stamp.h"
#include "documents/doc_repair.h"
#include "documents/doc_task.h"
#include "export/export_state.h"
#include "export/ocr_run.h"
#include "export/print_dialog.h"
#include "export/print_run.h"
#include "modes/annotate/annotate_state.h"
#include "modes/edit/edit_state.h"
#include "modes/fill/fill_state.h"
#include "modes/pages/pages_state.h"
#include "pdf/doc_file.h"
#include "view/view.h"

namespace norvane {

struct AppState;

// A repaired copy of a file that PDFium refused, which the notice offers to open.
struct RepairedFile {
  std::filesystem::path path;
  std::vector<std::uint8_t> bytes;
};

// A file (or the pictures combined into one document) the notice tells couldn't be
// opened, and its line, "“a.pdf”: {why}".
struct LeftOutFile {
  std::vector<std::filesystem::path> paths;
  std::string line;
};

// The message that the message dialog shows until the person dismisses it.
struct ErrorNotice {
  std::string title;
  std::string detail;                                      // may be empty
  std::shared_ptr<const RepairedFile> repaired = nullptr;  // offered as "Open Repaired Copy" when set
  // While it tells of files that couldn't be opened: one line for each file.
  std::vector<LeftOutFile> left_out = {};
};

// A file that needs a password before it opens.
struct LockedFile {
  std::filesystem::path path;
  std::vector<std::uint8_t> data;                      // read once; every attempt reuses them
  std::string password;                                // being typed; emptied after a wrong one
  std::optional<std::string> error;                    // "That password isn’t right." after a wrong one
  std::optional<DiskStamp> disk_stamp = std::nullopt;  // the file's as it was when `data` was read
};

// The state of each mode. A new document starts with nothing selected, drawn, typed or
// placed; the modes add what they keep here.

// One open document.
struct Doc {
  ViewState view;  // the page view's state: zoom, layout, scroll, slots, caches, search
  AnnotateState annotate;
  FillState fill;
  EditState edit;
  PagesState pages;
  ExportState exports;
  std::optional<OcrRun> ocr;
  std::optional<PrintRun> print_run;        // while the document prints
  std::optional<PrintDialog> print_dialog;  // while its print dialog is up
  DocFile file;
  std::optional<StatusLine> status;
  Mode mode = Mode::View;
  std::deque<DocTask> tasks;  // work queued on the PDF thread, oldest first (documents/doc_tasks.h)
  RepairOffer repair;         // whether a repair of pages that don't load is offered
  // The person agreed that saving makes the document's signatures invalid: later saves
  // don't ask again.
  bool signed_save_agreed = false;
  // Its file as this program last read or wrote it: a save over a file changed since
  // asks first.
  std::optional<DiskStamp> disk_stamp;
  // A save asked for while a change made here still waited for its pages' text: it
  // starts once that change is made (save_waiting_poll), so that it goes with it.
  struct WaitingSave {
    std::filesystem::path path;
    bool close = false;  // what follows the save, as AfterSave says
    bool quitting = false;
  };
  std::optional<WaitingSave> save_waiting;
};

// Whether a change made in the document waits for its pages' text before it is made: a
// text markup released before its page was read, or Apply Redactions.
inline bool doc_change_waits(const Doc& doc) { return doc.edit.redact_waiting || !doc.annotate.text_waiting.empty(); }

// One entry of the tab list: an open document, or a file waiting for its password.
using Tab = std::variant<std::unique_ptr<Doc>, LockedFile>;

inline Doc* tab_doc(Tab& tab) {
  auto* doc = std::get_if<std::unique_ptr<Doc>>(&tab);
  return doc ? doc->get() : nullptr;
}
inline const Doc* tab_doc(const Tab& tab) {
  auto* doc = std::get_if<std::unique_ptr<Doc>>(&tab);
  return doc ? doc->get() : nullptr;
}
inline LockedFile* tab_locked(Tab& tab) { return std::get_if<LockedFile>(&tab); }
inline const LockedFile* tab_locked(const Tab& tab) { return std::get_if<LockedFile>(&tab); }

// How a document came to be, for doc_new.
struct MadeInMemory {
  bool scan = false;  // made from images
};
struct OpenedFile {
  std::optional<ReadingSpot> spot;  // where the file was left, when it was seen before
};
using DocOrigin = std::variant<MadeInMemory, OpenedFile>;

// A document around the loaded file, with the starting view of its origin: a file
// reopens at its reading spot (page clamped to the last page); a new document starts at
// the top, modified, and when made from images fits the page and hides the "scan" banner.
std::unique_ptr<Doc> doc_new(DocFile file, PageLayout last_layout, const DocOrigin& origin);

// The status line of an opened document that holds signatures.
inline constexpr std::string_view kSignedDocumentText =
    "This document is signed. Saving it will make the signatures invalid.";

// Replaces the notice that the message dialog shows; under automation it is first
// written out as an "alert: {title}: {detail}" line.
void show_error_notice(AppState& app, std::string title, std::string detail);

// The tab's caption: the document's name ("Untitled" when empty), or a locked file's
// file name.
std::string tab_title(const Tab& tab);

// The busy text of the first busy document in tab order, or none.
std::optional<std::string> docs_busy_reason(const std::vector<Tab>& tabs);

// Records where the tab's file was left (nothing for locked or untitled tabs). Does
// not write the settings.
void remember_reading_spot(AppState& app, std::size_t tab);

// Closes the tab at once: its reading spot is written, the PDF thread forgets the
// document, and the active index stays on the same number while it is in range.
void close_tab(AppState& app, std::size_t tab);
void request_close_tab(AppState& app, std::size_t tab, bool quitting);

void handle_shortcuts(AppState& app);
// The save-changes prompt, the error notice, Settings, Help, the Open and Combine dialogs.
void app_windows(AppState& app);

// The contents of the panels.
void tab_strip(AppState& app);
void top_bar(AppState& app);
void mode_panel(AppState& app, Doc& doc);
void view_bar(AppState& app);
void sidebar_ui(AppState& app);
void central_panel(AppState& app);

}  // namespace norvane
