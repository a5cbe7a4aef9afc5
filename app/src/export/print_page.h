// One page onto the printer: the printer document that moves between the window and
// the PDF thread, and the page's fitting, turning, rendering and transfer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "pdf/engine.h"
#include "platform/print_device.h"

namespace norvane {

// An open printer document. Moved, never copied: the print run owns it between pages,
// a page job while it prints. Dropped unfinished, it abandons the printer document.
struct PrintDocGuard {
  std::unique_ptr<platform::PrintDevice> device;
  bool device_mode = true;        // the printer takes an orientation per page
  bool finished = false;          // set before ending or abandoning the document
  std::optional<bool> landscape;  // the orientation last set; none at the start
  std::string end_failure;        // why ending the document failed, when the device said

  PrintDocGuard() = default;
  PrintDocGuard(PrintDocGuard&&) noexcept = default;
  PrintDocGuard& operator=(PrintDocGuard&& other) noexcept;
  PrintDocGuard(const PrintDocGuard&) = delete;
  PrintDocGuard& operator=(const PrintDocGuard&) = delete;
  ~PrintDocGuard() { abandon(); }

  // Marks the document finished and abandons it, once.
  void abandon();
  // Marks the document finished and ends it: above 0 when the printer has it all.
  int end();
  // Why the document couldn't be ended: the device's reason, or `fallback`.
  std::string end_failure_or(std::string_view fallback) const;
};

// Opens the printer document on the device; when it refuses, the device's reason
// ("There isn’t enough space on the disk to save …") or "The printer didn’t accept the
// document." (the device is then released without abandoning anything).
Expected<PrintDocGuard> print_start_doc(std::unique_ptr<platform::PrintDevice> device, bool device_mode,
                                        const std::string& name);

// Where a page of `page_width` × `page_height` points goes on the printer: turned a
// quarter or not, shrunk to fit the printable area (never enlarged) and centred.
struct PrintPlan {
  bool turn = false;
  float fit = 1;
  float scale = 1;            // render pixels per point
  std::int32_t bitmap_w = 1;  // the rendered picture, in the page's own orientation
  std::int32_t bitmap_h = 1;
  std::int32_t x = 0, y = 0;  // the drawn rectangle in printer pixels
  std::int32_t draw_w = 0, draw_h = 0;
};
PrintPlan print_plan(float page_width, float page_height, platform::DeviceCaps caps);

// Rounded half away from zero into 32 bits: above 2,147,483,520 gives the largest
// value, not-a-number 0.
std::int32_t nearest_i32(float v);

// Turns BGRA pixels a quarter clockwise: the pixel at column x, row y goes to column
// height − 1 − y, row x; the result is `height` wide and `width` high.
std::vector<std::uint8_t> turn_quarter_clockwise(const std::uint8_t* pixels, std::int32_t width, std::int32_t height);

// Prints one page of the open document onto the printer document: success, or the
// text of what failed. Runs on the PDF thread.
Expected<Done> print_page(PrintDocGuard& guard, const Pdfium& pdfium, const OpenDoc& doc, std::uint64_t page);

// A page printed in steps, its picture or copy made elsewhere (a work process) in
// between: the printer set for a page of `width` × `height` points, with where it goes
// and whether the device takes it as a PDF page (`pdf_allowed`: the page may be copied).
struct PrintPageSetUp {
  PrintPlan plan;
  bool pdf = false;
};
Expected<PrintPageSetUp> print_page_begin(PrintDocGuard& guard, float width, float height, bool pdf_allowed);
// What goes onto the printer for the page: the page alone as a PDF with its markup drawn
// in (set_up.pdf), or its picture, plan.bitmap_w × plan.bitmap_h BGRA pixels.
Expected<std::vector<std::uint8_t>> print_page_product(const Pdfium& pdfium, const OpenDoc& doc, std::uint64_t page,
                                                       const PrintPageSetUp& set_up);
// Puts the product on the page (turned as planned) and ends the page; a failed product
// ends the page and answers its text. Needs no PDFium.
Expected<Done> print_page_finish(PrintDocGuard& guard, const PrintPageSetUp& set_up,
                                 Expected<std::vector<std::uint8_t>> product);

}  // namespace norvane
