// Read-back checks: before a written PDF is trusted, PDFium opens the written bytes
// as a private document (never entered among the open documents), counts its pages
// and closes it again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/expected.h"
#include "pdf/engine.h"
#include "pdf/worker.h"

namespace norvane {

// For the safe save: opens the bytes with the password the save applied and answers
// the page count. With a password, the bytes must also refuse to open without one, so
// a save never drops the protection unnoticed. Failures answer one of
// "The new file can’t be opened with its password.",
// "The new file opens without its password." and
// "The new file isn’t a readable PDF.". An empty password counts as none.
Expected<std::uint64_t> save_check_job(Engine& engine, std::vector<std::uint8_t> bytes,
                                       std::optional<std::string> password);

// For copies made of the document's pages (a flattened copy, extracted pages, the parts
// of a split): save_check_job, and every page of the new file loads (page_loads), so
// that a copy that counts a page it can't show is never taken for a whole one. Fails as
// save_check_job does, or with "Page {n} of the new file can’t be read."; given the
// document's pages the copy's pages were made from (`source_pages`, in the copy's
// order), with the sentence that names the document's damaged page instead
// (damaged_page_sentence).
Expected<std::uint64_t> copy_check_job(Engine& engine, std::vector<std::uint8_t> bytes,
                                       std::optional<std::string> password,
                                       std::span<const std::uint64_t> source_pages = {});

// For the automation step that prints into a PDF file: the page count of the bytes,
// or the loader's error text unchanged.
Expected<std::uint64_t> automation_pdf_check_job(Engine& engine, std::vector<std::uint8_t> bytes);

// The blocking calls that queue the jobs above and wait for their answers.
Expected<std::uint64_t> worker_save_check(PdfWorker& worker, std::vector<std::uint8_t> bytes,
                                          std::optional<std::string> password);
Expected<std::uint64_t> worker_automation_pdf_check(PdfWorker& worker, std::vector<std::uint8_t> bytes);

}  // namespace norvane
