// Jobs that read annotated bytes back through PDFium for the self-test: the subtype
// name of every annotation of a page, and the page rendered at one pixel per point.
// Each loads the bytes as a private document, never one of the open documents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/expected.h"
#include "pdf/engine.h"
#include "pdf/worker.h"

namespace norvane {

// A rendered page: RGBA, rows from the top, width × 4 bytes each.
struct PagePixels {
  std::vector<std::uint8_t> rgba;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

// PDFium's name for an annotation subtype number ("Strikeout", "Unknown", …).
std::string annotation_subtype_name(int subtype);

// On the PDF thread: one name per annotation of the page, in PDFium's order.
Expected<std::vector<std::string>> annotate_test_reload_job(Engine& engine, std::vector<std::uint8_t> bytes,
                                                            std::uint64_t page_index);

// On the PDF thread: the page with its annotations, one pixel per point, on white.
Expected<PagePixels> annotate_test_render_job(Engine& engine, std::vector<std::uint8_t> bytes,
                                              std::uint64_t page_index);

// Queue the jobs above and wait for their answers.
Expected<std::vector<std::string>> worker_annotate_test_reload(PdfWorker& worker, std::vector<std::uint8_t> bytes,
                                                               std::uint64_t page_index);
Expected<PagePixels> worker_annotate_test_render(PdfWorker& worker, std::vector<std::uint8_t> bytes,
                                                 std::uint64_t page_index);

}  // namespace norvane
