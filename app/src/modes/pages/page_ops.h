// The operations that change a document's pages: move, delete, insert a blank page,
// turn, and insert the pages of files. Each runs as one document task: on the PDF
// thread the job changes the document and the page list is read again; on success the
// window records the previous bytes as one undo step with its label, takes in the
// refresh and leaves the selection on the pages it produced, then hands `done` the
// outcome. A failure changes nothing and hands `done` a sentence for the status line.
// While the document is busy with other work, nothing is started and `done` gets the
// busy refusal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/expected.h"
#include "documents/doc_tasks.h"
#include "modes/pages/selection.h"

namespace norvane {

// The selection rules' view of the document.
PagesSelRef pages_sel(Doc& doc);

// True when the order changed, false when the move would keep it (nothing is done).
void pages_move(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages, std::uint64_t gap, TaskDone<bool> done);
// "Deleted 1 page.", "Deleted {} pages.", or empty when no listed page exists.
void pages_delete(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages, TaskDone<std::string> done);
// pages_delete with its outcome (either one) on the status line.
void pages_delete_selected(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages);
// The new page's index.
void pages_insert_blank(AppShared& app, Doc& doc, std::uint64_t after, TaskDone<std::uint64_t> done);
void pages_rotate(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages, std::int32_t degrees,
                  TaskDone<Done> done);
// "Added 1 page.", "Added {} pages.", or the sentence naming the files left out.
void pages_insert_files(AppShared& app, Doc& doc, std::vector<std::filesystem::path> paths, std::uint64_t gap,
                        TaskDone<std::string> done);

// A `done` that puts a failure's text on the status line and ignores success.
template <class T>
TaskDone<T> status_on_failure() {
  return [](AppShared&, Doc& doc, Expected<T> outcome) {
    if (!outcome) set_status(doc.status, outcome.error());
  };
}

// A `done` that puts the outcome's text, or the failure's, on the status line.
TaskDone<std::string> status_either();

// "moved" or "nothing to move".
inline const char* pages_move_report(bool changed) { return changed ? "moved" : "nothing to move"; }

}  // namespace norvane
