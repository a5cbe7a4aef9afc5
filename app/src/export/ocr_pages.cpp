/*
 * Judges which pages lack text, draws a page as the pixels the recogniser reads, and builds a
 * picture-only PDF to try it on. Each function needs an open engine document or the engine itself,
 * so they run as jobs on the PDF thread or in a work process. The drawn image carries its page box
 * and scale with it, because those are what later turn pixel positions back into page points. The
 * sample goes through text, picture and PDF in that order, each stage fed by the one before.
 */
#include "export/ocr_pages.h"
#include "pdf/content_guard.h"
#include "pdf/oversized_images.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "export/png_encode.h"
#include "pdf/combine.h"
#include "pdf/doc.h"
#include "pdf/edit_bridge.h"
#include "pdf/page_image.h"
#include "platform/replace_file.h"
#include "sample_jpeg.h"

namespace norvane {

namespace {

// The most pixels per point, and the longest side in pixels, of a page drawn for recognition.
constexpr float kOcrScale = 300.0f / 72.0f;
// The two limits meet at 1008 points (4200 / (300 / 72)): up to that length a page is drawn at the
// full scale, beyond it the scale shrinks. A 2000-point side gives 4200 / 2000 = 2.1 pixels per
// point.
constexpr float kOcrLongestSide = 4200.0f;

// Makes a usable pixel count from any float: NaN, zero and negative sizes become 1, and values
// from 2^32 up become the largest 32-bit number, as converting them directly would be undefined.
std::uint32_t image_side(float v) {
  float r = std::round(v);  // halves away from zero
  if (std::isnan(r)) r = 1.0f;
  r = std::max(r, 1.0f);
  if (r >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

// A new, empty document of the engine, closed when it goes.
std::unique_ptr<OpenDoc> new_document(const Pdfium& pdfium) {
  // The OpenDoc is made only once PDFium has given a document, so a failed creation returns null
  // and leaves nothing to close.
  FPDF_DOCUMENT doc = pdfium.FPDF_CreateNewDocument();
  if (!doc) return nullptr;
  auto open = std::make_unique<OpenDoc>();
  open->pdfium = &pdfium;
  open->doc = doc;
  return open;
}

std::string engine_error(const Pdfium& pdfium) { return pdfium_error_text(pdfium, "make the page for its text"); }

}  // namespace

// Stops at the eighth character that isn't white space, so a page full of text is settled early.
// Seven such characters still count as scanned, and a page with none at all does too.
bool ocr_page_needs_text(const OpenDoc& doc, std::uint64_t page) {
  std::size_t count = 0;
  for (const PageChar& c : page_chars(doc, page)) {
    if (!is_white_space(c.ch) && ++count >= kScannedPageCharacters) return false;
  }
  return true;
}

std::vector<std::uint64_t> ocr_pages_needing_text(const OpenDoc& doc, const std::vector<std::uint64_t>& pages) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t p : pages)
    if (ocr_page_needs_text(doc, p)) out.push_back(p);
  return out;
}

// Loads the page, picks one scale for both sides, draws into a PDFium bitmap and copies that into
// a tightly packed buffer owned by the result. The closers release the bitmap before the page, in
// reverse order of their declaration, on every way out.
std::optional<OcrPageImage> ocr_render_page(const OpenDoc& doc, std::uint64_t page_index) {
  const Pdfium& pdfium = *doc.pdfium;
  const int count = pdfium.FPDF_GetPageCount(doc.doc);
  if (count <= 0 || page_index >= static_cast<std::uint64_t>(count)) return std::nullopt;
  FPDF_PAGE page = engine_load_page(doc, page_index);
  if (!page) return std::nullopt;
  PageCloser page_closer{pdfium, page};
  drop_oversized_images(pdfium, page);

  const PageGeometry g = page_geometry(pdfium, page);
  const float w = g.x1 - g.x0, h = g.y1 - g.y0;
  // A comparison with NaN is false, so std::max could hand back either side; a NaN side is
  // therefore passed over in favour of the other one. The floor of 1 in the next line keeps an
  // empty box from dividing by zero.
  float longest = std::isnan(w) ? h : std::isnan(h) ? w : std::max(w, h);
  // A US Letter page is 792 points long: 4200 / 792 is about 5.3, so the limit of 300 / 72 wins
  // and the image is 2550 by 3300 pixels.
  const float scale = std::min(kOcrLongestSide / std::max(longest, 1.0f), kOcrScale);
  const std::uint32_t width = image_side(w * scale), height = image_side(h * scale);
  // PDFium takes the sides as signed ints, so anything larger is refused before the casts below.
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;

  FPDF_BITMAP bitmap =
      pdfium.FPDFBitmap_CreateEx(static_cast<int>(width), static_cast<int>(height), fpdf::kBitmapBGRx, nullptr, 0);
  if (!bitmap) return std::nullopt;
  BitmapCloser bitmap_closer{pdfium, bitmap};
  // A new bitmap's contents aren't a page background: without this fill, whatever the page leaves
  // unpainted wouldn't be white.
  pdfium.FPDFBitmap_FillRect(bitmap, 0, 0, static_cast<int>(width), static_cast<int>(height), 0xFFFFFFFF);
  // The turn argument cancels the page's own rotation: the image shows the page box
  // upright in page space, x growing from x0, y downwards from y1.
  const int quarter = (-(g.rotation / 90)) & 3;
  pdfium.FPDF_RenderPageBitmap(bitmap, page, 0, 0, static_cast<int>(width), static_cast<int>(height), quarter,
                               fpdf::kAnnot);

  OcrPageImage image;
  image.page_box = {g.x0, g.y0, g.x1, g.y1};
  image.width = width;
  image.height = height;
  image.scale = scale;
  const std::size_t row = std::size_t{width} * 4;
  // Starts out white, so if the bitmap has no readable buffer the result is a blank page of the
  // right size.
  image.pixels.assign(row * height, 255);
  const int stride = std::max(pdfium.FPDFBitmap_GetStride(bitmap), 0);
  const auto* buffer = static_cast<const std::uint8_t*>(pdfium.FPDFBitmap_GetBuffer(bitmap));
  // PDFium may pad its rows, so the stride can exceed the row length. Copying row by row drops the
  // padding, and a stride shorter than a row is refused because the copy would read past it.
  if (buffer && static_cast<std::size_t>(stride) >= row && height != 0) {
    for (std::uint32_t y = 0; y < height; ++y)
      std::memcpy(&image.pixels[y * row], buffer + std::size_t{y} * static_cast<std::size_t>(stride), row);
  }
  // The bitmap's fourth byte is unused in the BGRx format and may hold anything; OcrPageImage
  // promises an alpha of 255.
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  return image;
}

// Works in stages joined by bytes or a file, and each document made on the way is closed at the
// end of its block. A failing stage returns its own error; a picture already written by then stays
// on disk.
Expected<std::vector<std::uint8_t>> ocr_scan_sample(Engine& engine, const std::filesystem::path& picture) {
  const Pdfium& pdfium = engine.pdfium;
  // A blank US Letter page, and the minutes written on it as text.
  std::vector<std::uint8_t> blank;
  {
    auto doc = new_document(pdfium);
    if (!doc) return unexpected(engine_error(pdfium));
    FPDF_PAGE page = pdfium.FPDFPage_New(doc->doc, 0, 612, 792);
    if (!page) return unexpected(engine_error(pdfium));
    // The page is closed before saving; only the document's bytes go on to the next step.
    pdfium.FPDF_ClosePage(page);
    auto bytes = engine_save_bytes(*doc);
    if (!bytes) return unexpected(std::move(bytes.error()));
    blank = std::move(*bytes);
  }
  static const struct {
    const char* text;
    const char* font;
    int size;
  } kLines[] = {{"Minutes of the autumn meeting", "Times-Bold", 26},
                {"The group agreed to buy a second", "Times-Roman", 22},
                {"compost bin before the spring season", "Times-Roman", 22},
                {"and to repair the fence by the gate.", "Times-Roman", 22}};
  nlohmann::json texts = nlohmann::json::array();
  for (int i = 0; i < 4; ++i)
    texts.push_back({{"page", 0},
                     {"x", 72},
                     {"y", 690 - 44 * i},
                     {"text", kLines[i].text},
                     {"font", kLines[i].font},
                     {"size", kLines[i].size}});
  nlohmann::json ops = nlohmann::json::array({{{"op", "add_texts"}, {"texts", std::move(texts)}}});
  auto written = engine_apply_ops(pdfium, blank, std::move(ops));
  if (!written) return unexpected(std::move(written.error()));

  // The page drawn at 150 pixels per inch, saved as a picture.
  RgbImage drawn;
  {
    auto loaded = engine_load_bytes(pdfium, std::move(written->bytes), std::nullopt);
    if (!loaded) return unexpected(std::move(loaded.error()));
    // 612 by 792 points at 150 / 72 makes a picture of about 1275 by 1650 pixels.
    auto image = render_page_image(**loaded, 0, 150.0f / 72.0f);
    if (!image) return unexpected(std::move(image.error()));
    drawn = std::move(*image);
  }
  const std::string ext = ascii_lower(picture.extension().string());
  std::vector<std::uint8_t> file;
  if (ext == ".png") {
    auto png = png_encode_rgb(drawn.pixels, drawn.width, drawn.height);
    if (!png) return unexpected(std::string("The picture couldn’t be encoded as PNG."));
    file = std::move(*png);
  } else if (ext == ".jpg" || ext == ".jpeg") {
    auto jpeg = core::jpeg_encode(drawn.pixels, drawn.width, drawn.height, 3, 90);
    if (!jpeg) return unexpected(std::string("The picture couldn’t be encoded as JPEG."));
    file.assign(jpeg->begin(), jpeg->end());
  } else {
    return unexpected(fmt::format("The picture format of “{}” isn’t known.", picture.filename().string()));
  }
  // Must come before the last step, which is given the picture's path and not its bytes.
  if (auto saved = platform::replace_file(picture, file); !saved) return unexpected(std::move(saved.error()));

  // A new document whose one page is that picture.
  auto doc = new_document(pdfium);
  if (!doc) return unexpected(engine_error(pdfium));
  if (auto added = image_to_pdf_page(pdfium, doc->doc, picture, std::nullopt); !added)
    return unexpected(std::move(added.error()));
  return engine_save_bytes(*doc);
}

// Looks at the first byte of each pixel, stepping by the channel count; the loop's bound leaves
// out an incomplete pixel at the end. A result of 0 can mean a failure as well as a page with
// nothing dark on it.
std::uint64_t selftest_dark_pixels_job(Engine& engine, std::uint64_t doc_id) {
  Expected<OpenDoc*> doc = engine_doc(engine, doc_id);
  if (!doc) return 0;
  Expected<RgbImage> image = render_page_image(**doc, 0, 0.5f);
  if (!image) return 0;
  std::uint64_t count = 0;
  const std::size_t step = static_cast<std::size_t>(image->channels);
  for (std::size_t i = 0; i + step <= image->pixels.size(); i += step)
    if (image->pixels[i] < 100) ++count;
  return count;
}

}  // namespace norvane
