/*
 * Turns print-device calls into a PDF by driving a RasterPdfWriter whose sink is the subclass's
 * put. A document runs start_doc, then start_page, at most one successful stretch or
 * place_pdf_page, and end_page for each page, then end_doc or abort_doc. writer_ marks an open
 * document, while in_page_ and page_written_ track the current page.
 */
#include "platform/raster_pdf_device.h"

#include <cmath>

namespace norvane::platform {

int RasterPdfDevice::start_doc(const std::string& name) {
  if (writer_) return 0;
  title_ = name;
  if (!open_output(name)) return 0;
  writer_ = std::make_unique<RasterPdfWriter>([this](std::span<const std::uint8_t> bytes) { return put(bytes); });
  // A failed header drops the opened output too, leaving the device ready for another start_doc.
  if (!writer_->begin()) {
    abort_doc();
    return 0;
  }
  return 1;
}

int RasterPdfDevice::start_page() {
  if (!writer_ || in_page_) return 0;
  in_page_ = true;
  page_written_ = false;
  return 1;
}

DeviceCaps RasterPdfDevice::caps() {
  // The printable area: the paper less its margins, in printer pixels.
  const float across =
      landscape_ ? paper_.height - paper_.top - paper_.bottom : paper_.width - paper_.left - paper_.right;
  const float down =
      landscape_ ? paper_.width - paper_.left - paper_.right : paper_.height - paper_.top - paper_.bottom;
  // Points are 1/72 inch: 612 × 792 without margins at 600 dpi gives 5100 × 6600 pixels.
  const float k = static_cast<float>(paper_.dpi) / 72.0f;
  return {paper_.dpi, paper_.dpi, static_cast<int>(std::lround(std::max(across, 0.0f) * k)),
          static_cast<int>(std::lround(std::max(down, 0.0f) * k))};
}

// Pixels count down from the top, points up from the bottom, so the bottom edge comes from y + dh.
// At 600 dpi on 792-point-high portrait paper with an 18-point top margin, y = 100 and dh = 500
// give 792 - 18 - 72 = 702. In landscape the sheet's top edge lies at the left and its right edge
// on top.
std::array<float, 4> RasterPdfDevice::paper_rect(int x, int y, int dw, int dh) const {
  const float k = 72.0f / static_cast<float>(paper_.dpi);
  const float left = landscape_ ? paper_.top : paper_.left;
  const float top = landscape_ ? paper_.right : paper_.top;
  return {left + x * k, paper_h() - top - (y + dh) * k, dw * k, dh * k};
}

int RasterPdfDevice::stretch(int x, int y, int dw, int dh, const std::uint8_t* bgra, int width, int height) {
  if (!in_page_ || page_written_ || !bgra || width <= 0 || height <= 0 || dw <= 0 || dh <= 0) return 0;
  // The page is written at once, from the caller's pixels: a page's picture is never
  // copied.
  const auto [left, bottom, box_w, box_h] = paper_rect(x, y, dw, dh);
  if (!writer_->add_page(paper_w(), paper_h(), bgra, width, height, left, bottom, box_w, box_h)) return 0;
  page_written_ = true;
  return dh;
}

int RasterPdfDevice::place_pdf_page(std::span<const std::uint8_t> pdf, int x, int y, int dw, int dh, bool turn) {
  if (!pdf_pages_ || !in_page_ || page_written_ || pdf.empty() || dw <= 0 || dh <= 0) return 0;
  const auto [left, bottom, box_w, box_h] = paper_rect(x, y, dw, dh);
  if (!writer_->add_placed_page(paper_w(), paper_h(), pdf, turn, left, bottom, box_w, box_h)) return 0;
  // Set only on success, so after a refused PDF page the caller can still try stretch.
  page_written_ = true;
  return dh;
}

int RasterPdfDevice::end_page() {
  if (!in_page_) return 0;
  in_page_ = false;
  // A page that received no picture is blank.
  const bool ok = page_written_ || writer_->add_page(paper_w(), paper_h(), nullptr, 0, 0, 0, 0, 0, 0);
  page_written_ = false;
  return ok ? 1 : 0;
}

int RasterPdfDevice::end_doc() {
  if (!writer_) return 0;
  const bool written = writer_->finish(title_);
  // Dropped before the output is closed or discarded, so no more bytes can reach put.
  writer_.reset();
  if (!written) {
    discard_output();
    return 0;
  }
  return close_output() ? 1 : 0;
}

void RasterPdfDevice::abort_doc() {
  if (!writer_) return;
  writer_.reset();
  in_page_ = false;
  discard_output();
}

}  // namespace norvane::platform
