// Printing, page pictures, text recognition and the flattened copy of a heavy page,
// done in a work process (pdf/work_process.h) so that no other document waits for
// PDFium to load and draw it: the orders, the program's side of them in that process,
// and the PDF thread's way of asking. Each asking call starts its order and returns at
// once; `then` gets the outcome on the order's own thread, where no PDFium work runs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/expected.h"
#include "export/ocr_records.h"
#include "export/print_page.h"
#include "pdf/images.h"
#include "pdf/unique_task.h"

namespace norvane {

struct OpenDoc;

// Whether page `page` is printed, pictured and copied in a work process: it is heavy,
// and nothing holds it back.
bool export_in_process(const OpenDoc& doc, std::uint64_t page);

// The page's picture, as render_page_image draws it.
void picture_in_process(const OpenDoc& doc, std::uint64_t page, float scale, UniqueTask<void(Expected<RgbImage>)> then);

// What goes onto the printer for the page (print_page_product).
void print_product_in_process(const OpenDoc& doc, std::uint64_t page, const PrintPageSetUp& set_up,
                              UniqueTask<void(Expected<std::vector<std::uint8_t>>)> then);

// Prints the page onto the printer document: sets the printer up here, then the
// product is made in the process and put on the printer on the order's thread, which
// hands the printer document back with the outcome.
void print_page_in_process(PrintDocGuard guard, const OpenDoc& doc, std::uint64_t page,
                           UniqueTask<void(PrintDocGuard, Expected<Done>)> then);

// The page's image for text recognition (ocr_render_page); none when it can't be drawn.
void ocr_picture_in_process(const OpenDoc& doc, std::uint64_t page, UniqueTask<void(std::optional<OcrPageImage>)> then);

// The pages of the document drawn in a work process (export_in_process).
std::vector<std::uint64_t> pages_in_process(const OpenDoc& doc);

// The flattened copy's bytes (flatten_job) made in the process: for a document with
// heavy pages, `heavy` (pages_in_process).
void flatten_in_process(const OpenDoc& doc, const std::vector<std::uint64_t>& heavy,
                        UniqueTask<void(Expected<std::vector<std::uint8_t>>)> then);

// The work process's life, answering one of the orders above.
int export_process_main();

}  // namespace norvane
