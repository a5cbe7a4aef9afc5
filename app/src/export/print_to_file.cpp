#include "export/print_to_file.h"

#include <system_error>

#include <fmt/format.h>

#include "base/text.h"
#include "export/print_page.h"
#include "export/write_copy.h"
#include "pdf/combine.h"
#include "pdf/content_guard.h"
#include "pdf/doc_calls.h"
#include "pdf/doc_file.h"
#include "pdf/readback.h"
#include "pdf/worker.h"
#include "platform/replace_file.h"

namespace norvane {

Expected<std::uint64_t> engine_print_to_pdf_file(Engine& engine, std::uint64_t doc_id, std::uint64_t page_count,
                                                 const std::string& name, const std::filesystem::path& asked) {
  // A page the content guard holds back refuses the whole print before the file is
  // touched, with the reason its stand-in gives: nothing half-made is written.
  {
    Expected<OpenDoc*> found = engine_doc(engine, doc_id);
    if (!found) return unexpected(std::string("The document is closed."));
    for (std::uint64_t page = 0; page < page_count; ++page) {
      if (auto held = engine_page_held_back(**found, page)) return unexpected(std::move(*held));
    }
  }
  // Through a symbolic link the file it names is printed into; a folder, pipe or device
  // is refused and left as it is.
  const Expected<std::filesystem::path> target = platform::write_target(asked);
  if (!target) return unexpected(target.error());
  const std::filesystem::path& output = *target;
  std::error_code ec;
  if (output.has_parent_path()) std::filesystem::create_directories(output.parent_path(), ec);

  // The device writes beside the target and replaces it only once the document is
  // complete and reads back whole, every page loading: whatever fails before (a page
  // held back or damaged, a full disk, a copy that doesn't read back) leaves the file
  // that was there as it was.
  platform::PrintedFileCheck check = [&engine,
                                      page_count](const std::filesystem::path& written) -> std::optional<std::string> {
    Expected<std::vector<std::uint8_t>> bytes = read_document_file(written);
    if (!bytes) return "The printed file couldn’t be read back: " + as_clause(bytes.error()) + ".";
    Expected<std::uint64_t> pages = copy_check_job(engine, std::move(*bytes), std::nullopt);
    if (!pages) return "The printed file isn’t whole: " + as_clause(pages.error()) + ".";
    if (*pages != page_count) return fmt::format("The printed file has {} pages instead of {}.", *pages, page_count);
    return std::nullopt;
  };
  const Paper paper = locale_paper();
  auto started =
      print_start_doc(platform::pdf_file_printer(paper.width, paper.height, output, std::move(check)), true, name);
  if (!started) return unexpected(started.error());
  PrintDocGuard guard = std::move(*started);

  for (std::uint64_t page = 0; page < page_count; ++page) {
    Expected<OpenDoc*> found = engine_doc(engine, doc_id);
    if (!found) return unexpected(std::string("The document is closed."));
    if (auto printed = print_page(guard, engine.pdfium, **found, page); !printed)
      return unexpected(printed.error());  // the guard abandons the document
  }
  if (guard.end() <= 0) return unexpected(guard.end_failure_or("The printer didn’t finish the document."));
  return page_count;
}

Expected<std::uint64_t> print_to_pdf_file(PdfWorker& worker, std::uint64_t doc_id, std::uint64_t page_count,
                                          const std::string& name, const std::filesystem::path& output) {
  return worker_call_sync(worker, [doc_id, page_count, &name, &output](Engine& engine) {
    return engine_print_to_pdf_file(engine, doc_id, page_count, name, output);
  });
}

namespace {

// On the PDF thread: the print, then the written file's page count.
Expected<PrintedFile> print_and_read_back(Engine& engine, std::uint64_t doc_id, std::uint64_t page_count,
                                          const std::string& name, const std::filesystem::path& output) {
  Expected<std::uint64_t> printed = engine_print_to_pdf_file(engine, doc_id, page_count, name, output);
  if (!printed) return unexpected(printed.error());
  Expected<std::vector<std::uint8_t>> bytes = read_document_file(output);
  if (!bytes) return unexpected(bytes.error());
  Expected<std::uint64_t> pages = automation_pdf_check_job(engine, std::move(*bytes));
  if (!pages) return unexpected(pages.error());
  return PrintedFile{*printed, *pages};
}

}  // namespace

Expected<PrintedFile> print_to_pdf_and_read_back(PdfWorker& worker, std::uint64_t doc_id, std::uint64_t page_count,
                                                 const std::string& name, const std::filesystem::path& output) {
  return worker_call_sync(worker, [doc_id, page_count, &name, &output](Engine& engine) {
    return print_and_read_back(engine, doc_id, page_count, name, output);
  });
}

void print_to_pdf_task(AppShared& app, Doc& doc, std::string name, std::filesystem::path output,
                       TaskDone<PrintedFile> done) {
  if (auto refused = open_document_refusal(app, output, "the printed file")) {
    if (done) done(app, doc, unexpected(std::move(*refused)));
    return;
  }
  doc_task<PrintedFile>(
      app, doc, "Printing…",
      [id = doc.file.id, count = doc.file.page_count(), name = std::move(name),
       output = std::move(output)](Engine& engine) { return print_and_read_back(engine, id, count, name, output); },
      std::move(done));
}

}  // namespace norvane
