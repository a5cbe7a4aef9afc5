// A print in progress: the pages in print order, the next one, and the printer
// document, which travels with each page job to the PDF thread and back. The window's
// logic pass moves it on once a frame without ever waiting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/channel.h"
#include "base/expected.h"
#include "export/print_page.h"

namespace norvane {

struct AppState;
struct Doc;
class PdfWorker;

// What a page job hands back: the printer document and the page's outcome.
using PrintPageAnswer = std::pair<PrintDocGuard, Expected<Done>>;

struct PrintRun {
  std::vector<std::uint64_t> pages;                // 0-based, in print order, copies repeated
  std::size_t next = 0;                            // the next entry; also the pages printed so far
  std::optional<PrintDocGuard> guard;              // none while a page job holds it, or once lost
  std::optional<Receiver<PrintPageAnswer>> reply;  // the page job in flight
};

// The pages to print from the print dialog's choices for a document of `page_count`
// pages, `limit` being the highest page number the dialog offers: a range (1-based,
// each end clamped to 1…limit, 0 counting as 1, printed forwards whichever way it was
// given) or every page; every entry repeated in place, or the whole list repeated
// when collated, `copies` times (clamped to 1…999).
std::vector<std::uint64_t> print_page_list(std::uint64_t page_count, std::uint64_t limit,
                                           std::optional<std::pair<std::uint64_t, std::uint64_t>> range,
                                           std::uint64_t copies, bool collate);

// The page-number limit the dialog offers: the page count up to 65,535; 1 for none.
std::uint64_t print_page_limit(std::uint64_t page_count);

// Starts a print run on the document with the printer document open, unless one runs.
void print_run_start(Doc& doc, std::vector<std::uint64_t> pages, PrintDocGuard guard);

// One step of the document's print run; called by the logic pass every frame while
// the run exists.
void print_poll(AppState& app, Doc& doc);

// The PDF-thread job of one page: prints it and sends the printer document back with
// the outcome; the window is asked to repaint.
void print_job_submit(PdfWorker& worker, Sender<PrintPageAnswer> reply, PrintDocGuard guard, std::uint64_t doc_id,
                      std::uint64_t page);

}  // namespace norvane
