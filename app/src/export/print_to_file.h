// Printing a whole document into a PDF file through the built-in "Print to PDF"
// device, without a dialog: for the automation's print-to and the self-test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/expected.h"
#include "documents/doc_tasks.h"

namespace norvane {

// On the PDF thread: prints every page of the document (its id) into `output` and
// answers the number of pages printed once the file is complete, or the text of what
// failed. A page the content guard holds back ("Page 2 can’t be shown: …") refuses the
// print before `output` is touched; the file is written beside `output` and replaces it
// only once it is complete and reads back with every page, so a print that fails
// (a damaged page, a full disk) leaves the file that was there as it was.
Expected<std::uint64_t> engine_print_to_pdf_file(Engine& engine, std::uint64_t doc_id, std::uint64_t page_count,
                                                 const std::string& name, const std::filesystem::path& output);

// engine_print_to_pdf_file queued, and waited for; never call it on the PDF thread.
Expected<std::uint64_t> print_to_pdf_file(PdfWorker& worker, std::uint64_t doc_id, std::uint64_t page_count,
                                          const std::string& name, const std::filesystem::path& output);

// Prints the document into `output` and reads the file back: the number of pages
// printed and the number the written file has, or the text of what failed.
struct PrintedFile {
  std::uint64_t printed = 0;
  std::uint64_t read_back = 0;
};
Expected<PrintedFile> print_to_pdf_and_read_back(PdfWorker& worker, std::uint64_t doc_id, std::uint64_t page_count,
                                                 const std::string& name, const std::filesystem::path& output);

// The print and the read-back above as a document task: `done` gets their outcome.
void print_to_pdf_task(AppShared& app, Doc& doc, std::string name, std::filesystem::path output,
                       TaskDone<PrintedFile> done);

}  // namespace norvane
