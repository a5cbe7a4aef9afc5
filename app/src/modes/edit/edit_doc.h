// What Edit mode works on for one open document: the PDF thread, the document's file
// state, its Edit state, its status line and the settings (for the text style).
#pragma once

#include <optional>

#include "base/settings.h"
#include "base/text.h"
#include "modes/edit/edit_state.h"
#include "pdf/doc_file.h"
#include "pdf/worker.h"

namespace norvane {

struct AppShared;
struct Doc;

struct EditDocRef {
  PdfWorker& worker;
  DocFile& file;
  EditState& edit;
  std::optional<StatusLine>& status;
  Prefs& prefs;
  // The window's document, when there is one: its changes then run as document tasks.
  AppShared* shared = nullptr;
  Doc* owner = nullptr;
};

// The window's document as Edit mode sees it; the application's PDF thread must exist.
EditDocRef edit_doc_ref(AppShared& shared, Doc& doc);

}  // namespace norvane
