#include "export/print_to_file.h"

#include <sys/stat.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "export/print_page.h"
#include "pdf/combine.h"
#include "pdf/doc_calls.h"
#include "pdf/doc_file.h"
#include "pdf/worker.h"

namespace norvane {

namespace {

// The file's size, or 0 when there is none.
std::uint64_t file_size_or_zero(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace

Expected<std::uint64_t> print_to_pdf_file(PdfWorker& worker, std::uint64_t doc_id, std::uint64_t page_count,
                                          const std::string& name, const std::filesystem::path& output) {
  std::error_code ec;
  std::filesystem::remove(output, ec);  // a stale copy must never pass for the new one
  if (output.has_parent_path()) std::filesystem::create_directories(output.parent_path(), ec);

  const Paper paper = locale_paper();
  auto started = print_start_doc(platform::pdf_file_printer(paper.width, paper.height, output), true, name);
  if (!started) return unexpected(started.error());
  PrintDocGuard guard = std::move(*started);

  for (std::uint64_t page = 0; page < page_count; ++page) {
    auto answer = worker_call_sync(worker, [&guard, doc_id, page](Engine& engine) -> Expected<Done> {
      Expected<OpenDoc*> found = engine_doc(engine, doc_id);
      if (!found) return unexpected(std::string("The document is closed."));
      return print_page(guard, engine.pdfium, **found, page);
    });
    if (!answer) return unexpected(answer.error());  // the guard abandons the document
  }
  if (guard.end() <= 0) return unexpected(std::string("The printer didn’t finish the document."));

  // The file is ready once two looks 300 ms apart see the same size above zero.
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t previous = 0;
  for (;;) {
    if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(60)) {
      return unexpected(std::string("The printed file didn’t appear."));
    }
    const std::uint64_t size = file_size_or_zero(output);
    if (size != 0 && size == previous) return page_count;
    previous = size;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}

Expected<PrintedFile> print_to_pdf_and_read_back(PdfWorker& worker, std::uint64_t doc_id, std::uint64_t page_count,
                                                 const std::string& name, const std::filesystem::path& output) {
  Expected<std::uint64_t> printed = print_to_pdf_file(worker, doc_id, page_count, name, output);
  if (!printed) return unexpected(printed.error());
  Expected<std::vector<std::uint8_t>> bytes = read_document_file(output);
  if (!bytes) return unexpected(bytes.error());
  Expected<PageTexts> texts = worker_bytes_page_texts(worker, std::move(*bytes), std::nullopt);
  if (!texts) return unexpected(texts.error());
  return PrintedFile{*printed, texts->page_count};
}

}  // namespace norvane
