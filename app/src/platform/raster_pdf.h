// A PDF written front to back of pages that each hold one picture, or one page of
// another PDF placed as a form, for the print devices: nothing is kept in memory but
// the current page's compressed picture or objects, and the bytes go out through a
// sink as they are made (a file or a print job).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/pdf_form_copy.h"

namespace norvane::platform {

class RasterPdfWriter {
 public:
  // `sink` takes the next bytes of the file; false stops the writer (every later call
  // then answers false).
  explicit RasterPdfWriter(std::function<bool(std::span<const std::uint8_t>)> sink);

  // The header. Call once, first.
  bool begin();
  // One page of `page_width` × `page_height` points showing the picture (rows top to
  // bottom, blue, green, red, alpha; alpha is ignored) in the rectangle whose
  // lower-left corner is at x, y points, `width` × `height` points large. A page
  // without a picture is blank.
  bool add_page(float page_width, float page_height, const std::uint8_t* bgra, int pixels_wide, int pixels_high,
                float x, float y, float width, float height);
  // One page of `page_width` × `page_height` points showing the first page of the PDF
  // (as it shows in a reader, turned a further quarter clockwise when `turn`), scaled
  // to fit the rectangle whose lower-left corner is at x, y points, `width` × `height`
  // points large, and centred in it. False when that page can't be read.
  bool add_placed_page(float page_width, float page_height, std::span<const std::uint8_t> pdf, bool turn, float x,
                       float y, float width, float height);
  // The page tree, the document title, the cross-reference table and the trailer.
  bool finish(const std::string& title);

  std::uint64_t pages() const { return page_objects_.size(); }
  bool ok() const { return ok_; }

 private:
  bool write(std::string_view text);
  bool write(std::span<const std::uint8_t> bytes);
  std::uint32_t begin_object();
  bool write_page(float page_width, float page_height, const std::string& content, const std::string& resources);

  std::function<bool(std::span<const std::uint8_t>)> sink_;
  std::uint64_t offset_ = 0;
  std::vector<std::uint64_t> offsets_;  // by object number − 1; 0 while not written
  std::vector<std::uint32_t> page_objects_;
  PdfFormCopier copier_;
  bool ok_ = true;
};

// A number as a PDF writes it: at most 4 decimals, no trailing zeros or point, no "-0".
std::string pdf_number(float value);

}  // namespace norvane::platform
