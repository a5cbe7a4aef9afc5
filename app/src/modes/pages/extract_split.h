// Extract and Split: chosen pages of the open document written as new PDF files
// through the safe save, without changing the document (no undo step, no change of
// the selection or the modified flag).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/expected.h"
#include "modes/pages/page_rules.h"
#include "pdf/worker.h"

namespace norvane {

struct AppShared;
struct Doc;

// A new PDF of the pages in that order, built on the PDF thread.
Expected<std::vector<std::uint8_t>> pages_to_pdf_bytes(PdfWorker& worker, std::uint64_t doc_id,
                                                       const std::vector<std::uint64_t>& pages);

// Writes the pages to the path: "Saved {1 page|n pages} as {file name}.".
Expected<std::string> pages_extract_to_file(AppShared& app, std::uint64_t doc_id,
                                            const std::vector<std::uint64_t>& pages, const std::filesystem::path& path);

// One file per part, "{stem} – part {k} ({ranges}).pdf" in the folder: the paths
// written, or the last error when none was.
Expected<std::vector<std::filesystem::path>> pages_split(AppShared& app, Doc& doc, const std::vector<PageRange>& plan,
                                                         const std::filesystem::path& folder);

// The split's outcome on the status line: its error, "Saved {} files in {}." or
// "Saved {} of {} files.".
void split_result_text(Doc& doc, const Expected<std::vector<std::filesystem::path>>& result, std::uint64_t parts,
                       const std::filesystem::path& folder);

}  // namespace norvane
