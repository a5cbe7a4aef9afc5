/*
 * Turns the print choices into a flat list of page indexes and prints it one page at a time
 * without blocking the window. print_run_start stores the list with the printer document, and
 * print_poll then takes one step per call: collect the answer in flight, submit the next page, or
 * end the printer document after the last one. The printer document has one holder at a time,
 * moving from the run into the page job and back through the reply channel. Failures met while
 * polling discard the run through end_with_error.
 */
#include "export/print_run.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/app_state.h"
#include "export/export_process.h"
#include "pdf/worker.h"

namespace norvane {

namespace {

constexpr const char* kPrintFailed = "The document couldn’t be printed";

// The run is destroyed here, so a caller holding a reference into it must return at once. The
// detail is taken by value, so text read from the run outlives the reset.
void end_with_error(AppState& app, Doc& doc, std::string detail) {
  doc.print_run.reset();  // a printer document still held is abandoned with it
  show_error_notice(app, kPrintFailed, std::move(detail));
}

}  // namespace

std::uint64_t print_page_limit(std::uint64_t page_count) {
  return page_count == 0 ? 1 : std::min<std::uint64_t>(page_count, 65535);
}

// The limit bounds only a range; without one, the list covers every page of page_count.
std::vector<std::uint64_t> print_page_list(std::uint64_t page_count, std::uint64_t limit,
                                           std::optional<std::pair<std::uint64_t, std::uint64_t>> range,
                                           std::uint64_t copies, bool collate) {
  std::vector<std::uint64_t> once;
  if (range) {
    auto clamp = [&](std::uint64_t v) { return std::clamp<std::uint64_t>(v == 0 ? 1 : v, 1, limit); };
    const std::uint64_t a = clamp(range->first), b = clamp(range->second);
    // Starting at the smaller end turns 5 to 2 into 2 to 5, stored as 1, 2, 3, 4. With a limit of
    // 4, a range of 0 to 9 is stored as 0, 1, 2, 3.
    for (std::uint64_t p = std::min(a, b); p <= std::max(a, b); ++p) once.push_back(p - 1);
  } else {
    for (std::uint64_t p = 0; p < page_count; ++p) once.push_back(p);
  }
  const std::uint64_t c = std::clamp<std::uint64_t>(copies == 0 ? 1 : copies, 1, 999);
  std::vector<std::uint64_t> pages;
  pages.reserve(once.size() * c);
  // For pages 0 and 1 in two copies, collating gives 0, 1, 0, 1 and the other branch gives 0, 0,
  // 1, 1.
  if (collate) {
    for (std::uint64_t i = 0; i < c; ++i) pages.insert(pages.end(), once.begin(), once.end());
  } else {
    for (std::uint64_t p : once) pages.insert(pages.end(), c, p);
  }
  return pages;
}

void print_run_start(Doc& doc, std::vector<std::uint64_t> pages, PrintDocGuard guard) {
  PrintRun run;
  run.pages = std::move(pages);
  run.guard.emplace(std::move(guard));
  doc.print_run.emplace(std::move(run));
}

void print_job_submit(PdfWorker& worker, Sender<PrintPageAnswer> reply, PrintDocGuard guard, std::uint64_t doc_id,
                      std::uint64_t page) {
  worker_submit(*worker.shared, Job([reply = std::move(reply), guard = std::move(guard), slot = worker.repaint, doc_id,
                                     page](Engine& engine) mutable {
    // A heavy page is drawn in a work process: the printer document goes with the order
    // and comes back with its answer, and the thread goes on meanwhile.
    if (Expected<OpenDoc*> found = engine_doc(engine, doc_id); found && export_in_process(**found, page)) {
      print_page_in_process(
          std::move(guard), **found, page,
          [reply = std::move(reply), slot = std::move(slot)](PrintDocGuard guard, Expected<Done> result) mutable {
            reply.send(PrintPageAnswer(std::move(guard), std::move(result)));
            reply.close();
            worker_ask_repaint(*slot);
          });
      return;
    }
    // Folds a closed document and a failed print into one result, so either way the printer
    // document is sent back with the outcome.
    Expected<Done> result = [&]() -> Expected<Done> {
      Expected<OpenDoc*> found = engine_doc(engine, doc_id);
      if (!found) return unexpected(std::string("The document is closed."));
      return print_page(guard, engine.pdfium, **found, page);
    }();
    // With nobody to receive it (the document was closed), the answer
    // is dropped here and the printer document abandoned with it.
    reply.send(PrintPageAnswer(std::move(guard), std::move(result)));
    reply.close();
    worker_ask_repaint(*slot);
  }));
}

void print_poll(AppState& app, Doc& doc) {
  if (!doc.print_run) return;
  PrintRun& run = *doc.print_run;
  // A job dropped without an answer asks for no repaint, so this timer brings the pass that finds
  // its channel closed.
  if (app.shared.gui) app.shared.gui->request_repaint_after(0.05);

  if (run.reply) {
    std::optional<PrintPageAnswer> answer;
    const Poll got = run.reply->try_recv(answer);
    if (got == Poll::Closed) {
      // The page job ended without answering: its printer document went with it.
      end_with_error(app, doc, "The page couldn’t be printed.");
      return;
    }
    if (got == Poll::Empty) {
      set_status(doc.status,
                 fmt::format("Printing… page {} of {}", std::min(run.next + 1, run.pages.size()), run.pages.size()));
      return;
    }
    run.reply.reset();
    run.guard.emplace(std::move(answer->first));
    if (!answer->second) {
      end_with_error(app, doc, answer->second.error());
      return;
    }
    // Counted only after a success. Control then falls through, so the next page is submitted in
    // the same pass that collected this one.
    ++run.next;
  }

  if (run.next < run.pages.size()) {
    if (!run.guard || !run.guard->device) {
      end_with_error(app, doc, "The printer went away.");
      return;
    }
    if (!app.shared.worker) {
      end_with_error(app, doc, "The printer went away.");
      return;
    }
    auto [tx, rx] = make_channel<PrintPageAnswer>();
    PrintDocGuard guard = std::move(*run.guard);
    // Moving the value out leaves the optional engaged; the reset is what marks the printer
    // document as being away with the job.
    run.guard.reset();
    run.reply.emplace(std::move(rx));
    print_job_submit(*app.shared.worker, std::move(tx), std::move(guard), doc.file.id, run.pages[run.next]);
    set_status(doc.status,
               fmt::format("Printing… page {} of {}", std::min(run.next + 1, run.pages.size()), run.pages.size()));
    return;
  }

  // Kept in a local because the run is already gone when the closing message is built.
  const std::size_t total = run.pages.size();
  if (run.guard && run.guard->device && !run.guard->finished) {
    if (run.guard->end() <= 0) {
      end_with_error(app, doc, run.guard->end_failure_or("The printer didn’t finish the document."));
      return;
    }
  }
  doc.print_run.reset();
  set_status(doc.status, total == 1 ? std::string("Sent 1 page to the printer.")
                                    : fmt::format("Sent {} pages to the printer.", total));
}

}  // namespace norvane
