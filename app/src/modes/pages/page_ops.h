// The operations that change a document's pages: move, delete, insert a blank page,
// turn, and insert the pages of files. Each runs one job on the PDF thread and, on
// success, records the previous bytes as one undo step with its label, refreshes the
// document and leaves the selection on the pages it produced. A failure changes
// nothing and answers a sentence for the status line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/expected.h"
#include "modes/pages/selection.h"

namespace norvane {

struct AppShared;
struct Doc;

// The selection rules' view of the document.
PagesSelRef pages_sel(Doc& doc);

// True when the order changed, false when the move would keep it (nothing is done).
Expected<bool> pages_move(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages, std::uint64_t gap);
// "Deleted 1 page.", "Deleted {} pages.", or empty when no listed page exists.
Expected<std::string> pages_delete(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages);
// pages_delete with its outcome (either one) on the status line.
void pages_delete_selected(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages);
// The new page's index.
Expected<std::uint64_t> pages_insert_blank(AppShared& app, Doc& doc, std::uint64_t after);
Expected<Done> pages_rotate(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages, std::int32_t degrees);
// "Added 1 page.", "Added {} pages.", or the sentence naming the files left out.
Expected<std::string> pages_insert_files(AppShared& app, Doc& doc, std::vector<std::filesystem::path> paths,
                                         std::uint64_t gap);

// "moved" or "nothing to move".
inline const char* pages_move_report(bool changed) { return changed ? "moved" : "nothing to move"; }

}  // namespace norvane
