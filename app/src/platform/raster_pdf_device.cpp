#include "platform/raster_pdf_device.h"

#include <cmath>

namespace norvane::platform {

int RasterPdfDevice::start_doc(const std::string& name) {
  if (writer_) return 0;
  title_ = name;
  if (!open_output(name)) return 0;
  writer_ = std::make_unique<RasterPdfWriter>([this](std::span<const std::uint8_t> bytes) { return put(bytes); });
  if (!writer_->begin()) {
    abort_doc();
    return 0;
  }
  return 1;
}

int RasterPdfDevice::start_page() {
  if (!writer_ || in_page_) return 0;
  in_page_ = true;
  picture_.clear();
  return 1;
}

DeviceCaps RasterPdfDevice::caps() {
  // The printable area: the paper less its margins, in printer pixels.
  const float across =
      landscape_ ? paper_.height - paper_.top - paper_.bottom : paper_.width - paper_.left - paper_.right;
  const float down =
      landscape_ ? paper_.width - paper_.left - paper_.right : paper_.height - paper_.top - paper_.bottom;
  const float k = static_cast<float>(paper_.dpi) / 72.0f;
  return {paper_.dpi, paper_.dpi, static_cast<int>(std::lround(std::max(across, 0.0f) * k)),
          static_cast<int>(std::lround(std::max(down, 0.0f) * k))};
}

int RasterPdfDevice::stretch(int x, int y, int dw, int dh, const std::uint8_t* bgra, int width, int height) {
  if (!in_page_ || !bgra || width <= 0 || height <= 0 || dw <= 0 || dh <= 0) return 0;
  picture_.assign(bgra, bgra + static_cast<std::size_t>(width) * height * 4);
  pic_w_ = width, pic_h_ = height;
  // Printer pixels from the printable area's top-left corner to points from the
  // paper's bottom-left corner.
  const float k = 72.0f / static_cast<float>(paper_.dpi);
  const float left = landscape_ ? paper_.top : paper_.left;
  const float top = landscape_ ? paper_.right : paper_.top;
  box_w_ = dw * k, box_h_ = dh * k;
  box_x_ = left + x * k;
  box_y_ = paper_h() - top - (y + dh) * k;
  return dh;
}

int RasterPdfDevice::end_page() {
  if (!in_page_) return 0;
  in_page_ = false;
  const bool ok = picture_.empty() ? writer_->add_page(paper_w(), paper_h(), nullptr, 0, 0, 0, 0, 0, 0)
                                   : writer_->add_page(paper_w(), paper_h(), picture_.data(), pic_w_, pic_h_, box_x_,
                                                       box_y_, box_w_, box_h_);
  picture_.clear();
  picture_.shrink_to_fit();
  return ok ? 1 : 0;
}

int RasterPdfDevice::end_doc() {
  if (!writer_) return 0;
  const bool written = writer_->finish(title_);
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
