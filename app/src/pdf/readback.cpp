/*
 * Opens freshly written PDF bytes again and answers their page count, or a sentence saying what is
 * wrong. The copy check builds on the save check when there is a password, then tries every page;
 * the automation check only opens and counts. The worker calls move their arguments into a job
 * that gets the engine when it runs, and hand its answer back.
 */
#include "pdf/readback.h"

#include <fmt/format.h>

#include "pdf/doc.h"

namespace norvane {

Expected<std::uint64_t> save_check_job(Engine& engine, std::vector<std::uint8_t> bytes,
                                       std::optional<std::string> password) {
  // Without this, an empty password would lead to the second opening, and an unprotected file
  // would fail for opening without a password.
  if (password && password->empty()) password.reset();
  // Kept for the second opening, which proves the protection.
  std::vector<std::uint8_t> copy;
  // The first opening moves `bytes` away, so the copy has to be made before it; without a password
  // that memory is spared.
  if (password) copy = bytes;

  std::uint64_t pages = 0;
  {
    Expected<std::unique_ptr<OpenDoc>> doc = engine_load_bytes(engine.pdfium, std::move(bytes), password);
    if (!doc) {
      if (doc.error() == kPasswordError) {
        return unexpected(std::string("The new file can’t be opened with its password."));
      }
      return unexpected(std::string("The new file isn’t a readable PDF."));
    }
    pages = pdfium_page_count(engine.pdfium, (**doc).doc);
  }  // the private document is closed here

  if (password) {
    Expected<std::unique_ptr<OpenDoc>> open = engine_load_bytes(engine.pdfium, std::move(copy), std::nullopt);
    if (open) return unexpected(std::string("The new file opens without its password."));
    // Only a password error proves the protection; another failure says nothing about it.
    if (open.error() != kPasswordError) {
      return unexpected(std::string("The new file isn’t a readable PDF."));
    }
  }
  return pages;
}

Expected<std::uint64_t> copy_check_job(Engine& engine, std::vector<std::uint8_t> bytes,
                                       std::optional<std::string> password,
                                       std::span<const std::uint64_t> source_pages) {
  if (password && password->empty()) password.reset();
  // With a password, the protection is proved as a save proves it; the pages are then
  // read from one more opening. Without one, a single opening does for both.
  Expected<std::uint64_t> pages = std::uint64_t{0};
  if (password) {
    // Passed as a copy, since `bytes` is opened once more below; a protected file is thus opened
    // three times in all.
    pages = save_check_job(engine, bytes, password);
    if (!pages) return pages;
  }
  Expected<std::unique_ptr<OpenDoc>> doc = engine_load_bytes(engine.pdfium, std::move(bytes), password);
  if (!doc) return unexpected(std::string("The new file isn’t a readable PDF."));
  pages = pdfium_page_count(engine.pdfium, (**doc).doc);
  for (std::uint64_t index = 0; index < *pages; ++index) {
    if (page_loads(engine.pdfium, (**doc).doc, index)) continue;
    // `source_pages` runs parallel to the new file's pages: with {4, 7, 9}, a failure at index 2
    // names source page 9. With no entry for the index, the message counts from one, so index 2
    // becomes "Page 3".
    if (index < source_pages.size()) return unexpected(damaged_page_sentence(source_pages[index], "try again"));
    return unexpected(fmt::format("Page {} of the new file can’t be read.", index + 1));
  }
  return pages;
}

Expected<std::uint64_t> automation_pdf_check_job(Engine& engine, std::vector<std::uint8_t> bytes) {
  Expected<std::unique_ptr<OpenDoc>> doc = engine_load_bytes(engine.pdfium, std::move(bytes), std::nullopt);
  // No password is offered, so a protected file fails here with the loader's own error.
  if (!doc) return unexpected(doc.error());
  return pdfium_page_count(engine.pdfium, (**doc).doc);
}

Expected<std::uint64_t> worker_save_check(PdfWorker& worker, std::vector<std::uint8_t> bytes,
                                          std::optional<std::string> password) {
  // `mutable` lets the job move its captured bytes on instead of copying them, so it is good for
  // one run.
  return worker_call_sync(worker, [bytes = std::move(bytes), password = std::move(password)](Engine& engine) mutable {
    return save_check_job(engine, std::move(bytes), std::move(password));
  });
}

Expected<std::uint64_t> worker_automation_pdf_check(PdfWorker& worker, std::vector<std::uint8_t> bytes) {
  return worker_call_sync(worker, [bytes = std::move(bytes)](Engine& engine) mutable {
    return automation_pdf_check_job(engine, std::move(bytes));
  });
}

}  // namespace norvane
