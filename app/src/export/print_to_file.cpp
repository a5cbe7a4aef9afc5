#include "export/print_to_file.h"

#include <system_error>

#include <fmt/format.h>

#include "base/text.h"
#include "export/export_process.h"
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

namespace {

// A print into a file under way: the printer document and the pages printed so far.
struct FilePrint {
  std::uint64_t doc_id = 0;
  std::uint64_t page_count = 0;
  std::uint64_t next = 0;
  std::optional<PrintDocGuard> guard;
  // Where a heavy page's answer comes back to, for the pages after it; none: every page
  // is printed here, at once.
  std::shared_ptr<WorkerShared> shared;
  UniqueTask<void(Engine&, Expected<std::uint64_t>)> done;  // on the PDF thread
};

void file_print_end(Engine& engine, std::unique_ptr<FilePrint> run, Expected<std::uint64_t> outcome) {
  auto done = std::move(run->done);
  run.reset();  // a printer document not ended is abandoned: the file that was there stays
  done(engine, std::move(outcome));
}

// Prints the pages from `next` on. A heavy page goes to a work process; the print goes on
// here, as a new job, once it is on the printer.
void file_print_go(Engine& engine, std::unique_ptr<FilePrint> run) {
  for (; run->next < run->page_count; ++run->next) {
    Expected<OpenDoc*> found = engine_doc(engine, run->doc_id);
    if (!found) return file_print_end(engine, std::move(run), unexpected(std::string("The document is closed.")));
    const std::uint64_t page = run->next;
    if (run->shared && export_in_process(**found, page)) {
      PrintDocGuard guard = std::move(*run->guard);
      run->guard.reset();
      print_page_in_process(
          std::move(guard), **found, page, [run = std::move(run)](PrintDocGuard guard, Expected<Done> printed) mutable {
            run->guard.emplace(std::move(guard));
            const std::shared_ptr<WorkerShared> shared = run->shared;
            worker_submit(*shared, Job([run = std::move(run), printed = std::move(printed)](Engine& engine) mutable {
              if (!printed) return file_print_end(engine, std::move(run), unexpected(std::move(printed.error())));
              ++run->next;
              file_print_go(engine, std::move(run));
            }));
          });
      return;
    }
    if (auto printed = print_page(*run->guard, engine.pdfium, **found, page); !printed)
      return file_print_end(engine, std::move(run), unexpected(std::move(printed.error())));
  }
  if (run->guard->end() <= 0) {
    std::string why = run->guard->end_failure_or("The printer didn’t finish the document.");
    return file_print_end(engine, std::move(run), unexpected(std::move(why)));
  }
  const std::uint64_t printed = run->page_count;
  file_print_end(engine, std::move(run), printed);
}

// Prints every page into the file as engine_print_to_pdf_file does; `done` gets the
// outcome on the PDF thread, at once or, after a heavy page, from a later job of
// `shared`'s thread.
void print_to_pdf_file_then(Engine& engine, std::shared_ptr<WorkerShared> shared, std::uint64_t doc_id,
                            std::uint64_t page_count, const std::string& name, const std::filesystem::path& asked,
                            UniqueTask<void(Engine&, Expected<std::uint64_t>)> done) {
  // A page the content guard holds back refuses the whole print before the file is
  // touched, with the reason its stand-in gives: nothing half-made is written.
  {
    Expected<OpenDoc*> found = engine_doc(engine, doc_id);
    if (!found) return done(engine, unexpected(std::string("The document is closed.")));
    for (std::uint64_t page = 0; page < page_count; ++page) {
      if (auto held = engine_page_held_back(**found, page)) return done(engine, unexpected(std::move(*held)));
    }
  }
  // Through a symbolic link the file it names is printed into; a folder, pipe or device
  // is refused and left as it is.
  const Expected<std::filesystem::path> target = platform::write_target(asked);
  if (!target) return done(engine, unexpected(target.error()));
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
  if (!started) return done(engine, unexpected(started.error()));
  auto run = std::make_unique<FilePrint>();
  run->doc_id = doc_id;
  run->page_count = page_count;
  run->guard.emplace(std::move(*started));
  run->shared = std::move(shared);
  run->done = std::move(done);
  file_print_go(engine, std::move(run));
}

// The print, then the written file's page count, on the PDF thread; `done` gets them.
void print_and_read_back(Engine& engine, std::shared_ptr<WorkerShared> shared, std::uint64_t doc_id,
                         std::uint64_t page_count, const std::string& name, const std::filesystem::path& output,
                         UniqueTask<void(Expected<PrintedFile>)> done) {
  print_to_pdf_file_then(engine, std::move(shared), doc_id, page_count, name, output,
                         [output, done = std::move(done)](Engine& engine, Expected<std::uint64_t> printed) mutable {
                           if (!printed) return done(unexpected(printed.error()));
                           Expected<std::vector<std::uint8_t>> bytes = read_document_file(output);
                           if (!bytes) return done(unexpected(bytes.error()));
                           Expected<std::uint64_t> pages = automation_pdf_check_job(engine, std::move(*bytes));
                           if (!pages) return done(unexpected(pages.error()));
                           done(PrintedFile{*printed, *pages});
                         });
}

}  // namespace

Expected<std::uint64_t> engine_print_to_pdf_file(Engine& engine, std::uint64_t doc_id, std::uint64_t page_count,
                                                 const std::string& name, const std::filesystem::path& asked) {
  std::optional<Expected<std::uint64_t>> outcome;
  print_to_pdf_file_then(engine, nullptr, doc_id, page_count, name, asked,
                         [&outcome](Engine&, Expected<std::uint64_t> printed) { outcome = std::move(printed); });
  if (!outcome) return unexpected(std::string("The document couldn’t be printed."));
  return std::move(*outcome);
}

Expected<std::uint64_t> print_to_pdf_file(PdfWorker& worker, std::uint64_t doc_id, std::uint64_t page_count,
                                          const std::string& name, const std::filesystem::path& output) {
  return worker_call_handed<std::uint64_t>(worker, [doc_id, page_count, name, output, shared = worker.shared](
                                                       Engine& engine, HandedAnswer<std::uint64_t> answer) mutable {
    print_to_pdf_file_then(
        engine, std::move(shared), doc_id, page_count, name, output,
        [answer = std::move(answer)](Engine&, Expected<std::uint64_t> printed) mutable { answer(std::move(printed)); });
  });
}

Expected<PrintedFile> print_to_pdf_and_read_back(PdfWorker& worker, std::uint64_t doc_id, std::uint64_t page_count,
                                                 const std::string& name, const std::filesystem::path& output) {
  return worker_call_handed<PrintedFile>(worker, [doc_id, page_count, name, output, shared = worker.shared](
                                                     Engine& engine, HandedAnswer<PrintedFile> answer) mutable {
    print_and_read_back(engine, std::move(shared), doc_id, page_count, name, output, std::move(answer));
  });
}

void print_to_pdf_task(AppShared& app, Doc& doc, std::string name, std::filesystem::path output,
                       TaskDone<PrintedFile> done) {
  if (auto refused = open_document_refusal(app, output, "the printed file")) {
    if (done) done(app, doc, unexpected(std::move(*refused)));
    return;
  }
  doc_task_handed<PrintedFile>(
      app, doc, "Printing…",
      [id = doc.file.id, count = doc.file.page_count(), name = std::move(name), output = std::move(output),
       shared = app.worker ? app.worker->shared : nullptr](Engine& engine, TaskReply<PrintedFile> reply) mutable {
        print_and_read_back(engine, std::move(shared), id, count, name, output, std::move(reply));
      },
      std::move(done));
}

}  // namespace norvane
