// A page's stamp: a number drawn from its box and the places of its text, images and
// forms, so that a page can be told apart from the one that stood at its index before
// pages were inserted, moved or deleted. Drawings are left out: a white box painted on
// the page leaves it the same page.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/expected.h"
#include "pdf/engine.h"
#include "pdf/unique_task.h"
#include "pdf/worker.h"

namespace norvane {

// On the PDF thread: the stamps of the pages of the open document; 0 for an index
// past the last page or a page that does not load. Fails with "The document is closed.".
Expected<std::vector<std::uint64_t>> page_stamps_job(Engine& engine, std::uint64_t id,
                                                     std::span<const std::uint64_t> pages);

// The stamp of a loaded page (never 0).
std::uint64_t page_stamp_of(const Pdfium& pdfium, FPDF_PAGE page);

// On the PDF thread: the stamps of the pages as page_stamps_job gives them, a page read
// in its drawing process stamped there (pdf/page_reading.h), so that no heavy page is
// loaded here; `done` has them once all are in, the thread never waiting meanwhile.
using PageStampsDone = UniqueTask<void(Expected<std::vector<std::uint64_t>>)>;
void page_stamps_read(Engine& engine, std::uint64_t id, std::vector<std::uint64_t> pages, PageStampsDone done);

// Queues page_stamps_read and waits for its answer.
Expected<std::vector<std::uint64_t>> worker_page_stamps(PdfWorker& worker, std::uint64_t id,
                                                        std::vector<std::uint64_t> pages);

}  // namespace norvane
