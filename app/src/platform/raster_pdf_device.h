// A print device that sends its pages on as a PDF of printed pictures, or of placed
// PDF pages when it was made to take them: the paper, its margins and the resolution
// are the device's; where the bytes go (a file, a print job) is the subclass's.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/print_device.h"
#include "platform/raster_pdf.h"

namespace norvane::platform {

// The paper in points (portrait) and the unprintable margins, in points.
struct PaperSpec {
  float width = 612, height = 792;
  float left = 0, top = 0, right = 0, bottom = 0;
  int dpi = 600;
};

class RasterPdfDevice : public PrintDevice {
 public:
  explicit RasterPdfDevice(PaperSpec paper, bool pdf_pages = false) : paper_(paper), pdf_pages_(pdf_pages) {}

  int start_doc(const std::string& name) final;
  void set_orientation(bool landscape) final { landscape_ = landscape; }
  int start_page() final;
  DeviceCaps caps() final;
  int stretch(int x, int y, int dw, int dh, const std::uint8_t* bgra, int width, int height) final;

  // Whether the device takes a page as PDF (`place_pdf_page`) in place of a picture:
  // the built-in "Print to PDF" does, so that text stays text.
  bool takes_pdf_pages() const { return pdf_pages_; }
  // Puts the first page of the PDF (its bytes) onto the rectangle at x, y of size
  // dw × dh in printer pixels of the current page, turned a quarter clockwise when
  // `turn`, scaled to fit and centred. 0 when it could not.
  int place_pdf_page(std::span<const std::uint8_t> pdf, int x, int y, int dw, int dh, bool turn);
  int end_page() final;
  int end_doc() final;
  void abort_doc() final;

 protected:
  // Where the bytes go: opened once, then the bytes in order, then closed (true when
  // all of it arrived) or discarded (nothing of it may remain).
  virtual bool open_output(const std::string& name) = 0;
  virtual bool put(std::span<const std::uint8_t> bytes) = 0;
  virtual bool close_output() = 0;
  virtual void discard_output() = 0;

 private:
  // Printer pixels from the printable area's top-left corner to points from the
  // paper's bottom-left corner: the rectangle's left, bottom, width and height.
  std::array<float, 4> paper_rect(int x, int y, int dw, int dh) const;
  // The paper of the current orientation, in points.
  float paper_w() const { return landscape_ ? paper_.height : paper_.width; }
  float paper_h() const { return landscape_ ? paper_.width : paper_.height; }

  PaperSpec paper_;
  bool pdf_pages_ = false;
  std::string title_;
  std::unique_ptr<RasterPdfWriter> writer_;
  bool landscape_ = false, in_page_ = false;
  bool page_written_ = false;  // the current page went out with its picture
};

}  // namespace norvane::platform
