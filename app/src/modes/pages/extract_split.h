// Extract and Split: chosen pages of the open document written as new PDF files
// through the safe save, without changing the document (no undo step, no change of
// the selection or the modified flag).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/expected.h"
#include "documents/doc_tasks.h"
#include "modes/pages/page_rules.h"

namespace norvane {

// Writes the pages to the path on the PDF thread, through the safe save; `done` gets
// "Saved {1 page|n pages} as {file name}." or the failure's text.
void pages_extract_to_file(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages, std::filesystem::path path,
                           TaskDone<std::string> done);

// The files a split wrote, and why the first part that wasn't written wasn't.
struct SplitFiles {
  std::vector<std::filesystem::path> written;
  std::string first_failure;  // a sentence; empty when every part was written
};

// One file per part, "{stem} – part {k} ({ranges}).pdf" in the folder, written on the
// PDF thread: `done` gets the paths written, or the first error when none was.
void pages_split(AppShared& app, Doc& doc, std::vector<PageRange> plan, std::filesystem::path folder,
                 TaskDone<SplitFiles> done);

// The split's outcome on the status line: its error, "Saved {} files in {}." or
// "Saved {} of {} files." followed by the first failure's reason.
void split_result_text(Doc& doc, const Expected<SplitFiles>& result, std::uint64_t parts,
                       const std::filesystem::path& folder);

}  // namespace norvane
