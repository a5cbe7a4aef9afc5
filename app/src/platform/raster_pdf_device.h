// A print device that sends its pages on as a PDF of printed pictures: the paper, its
// margins and the resolution are the device's; where the bytes go (a file, a print
// job) is the subclass's.
#pragma once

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
  explicit RasterPdfDevice(PaperSpec paper) : paper_(paper) {}

  int start_doc(const std::string& name) final;
  void set_orientation(bool landscape) final { landscape_ = landscape; }
  int start_page() final;
  DeviceCaps caps() final;
  int stretch(int x, int y, int dw, int dh, const std::uint8_t* bgra, int width, int height) final;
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
  // The paper of the current orientation, in points.
  float paper_w() const { return landscape_ ? paper_.height : paper_.width; }
  float paper_h() const { return landscape_ ? paper_.width : paper_.height; }

  PaperSpec paper_;
  std::string title_;
  std::unique_ptr<RasterPdfWriter> writer_;
  bool landscape_ = false, in_page_ = false;
  bool page_written_ = false;  // the current page went out with its picture
};

}  // namespace norvane::platform
