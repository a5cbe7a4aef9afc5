/*
 * Draws one page, with its annotations and form fields, into a single buffer that serves first as
 * PDFium's four-byte canvas and then as the three-byte result. The page is checked before it is
 * loaded, adjusted before it is drawn, and measured against the pixel limit before memory is
 * taken. Each failure returns a sentence, and the closers release the page and bitmap on every
 * path.
 */
#include "pdf/page_image.h"
#include "pdf/content_guard.h"
#include "pdf/markup_rects.h"
#include "pdf/oversized_images.h"

#include <cmath>
#include <limits>
#include <new>
#include <string>

namespace norvane {

namespace {

// 595.3 points at scale 2 give 1190.6, so 1191 pixels. The result stays between 1 and the int
// maximum, so the later casts to int hold.
std::uint32_t picture_side(float points, float scale) {
  const double v = std::round(static_cast<double>(points) * static_cast<double>(scale));  // half away from zero
  if (!(v >= 1)) return 1;                                                                // also not-a-number
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::uint32_t>(v);
}

}  // namespace

Expected<RgbImage> render_page_image(const OpenDoc& doc, std::uint64_t page_index, float scale) {
  const Pdfium& pdfium = *doc.pdfium;
  const int count = pdfium.FPDF_GetPageCount(doc.doc);
  if (count <= 0 || page_index >= static_cast<std::uint64_t>(count))
    return unexpected(std::string("The page couldn’t be loaded."));
  // These checks must come before FPDF_LoadPage, which parses the page's content.
  if (!engine_page_fits(doc, page_index))
    return unexpected("The page couldn’t be loaded: " + std::string(engine_page_unfit_reason(doc, page_index)) + ".");
  if (engine_page_unbounded(doc, page_index))
    return unexpected("The page couldn’t be loaded: " + std::string(kPageUnboundedReason) + ".");
  FPDF_PAGE page = pdfium.FPDF_LoadPage(doc.doc, static_cast<int>(page_index));
  if (!page) return unexpected(std::string("The page couldn’t be loaded."));
  PageCloser page_closer{pdfium, page};
  fit_markup_rects(pdfium, page);
  drop_oversized_images(pdfium, page);

  const std::uint32_t width = picture_side(pdfium.FPDF_GetPageWidthF(page), scale);
  const std::uint32_t height = picture_side(pdfium.FPDF_GetPageHeightF(page), scale);
  // Multiplied in 64 bits, as two large sides would wrap in 32. With each side at least 1, the
  // limit also keeps the stride to 600,000,000 bytes, within an int.
  if (std::uint64_t{width} * height > kMaxPagePicturePixels)
    return unexpected(std::string("The page is too big at this resolution."));

  // Drawn as RGBA straight into the buffer, then packed down to RGB in place.
  RgbImage picture;
  picture.width = width;
  picture.height = height;
  picture.channels = 3;
  const std::size_t stride = std::size_t{width} * 4;
  try {
    // Filling with 0xFF makes the canvas opaque white, so no separate background fill is needed.
    picture.pixels.assign(stride * height, 0xFF);
  } catch (const std::bad_alloc&) {
    return unexpected(std::string("The page couldn’t be drawn."));
  }
  FPDF_BITMAP bitmap = pdfium.FPDFBitmap_CreateEx(static_cast<int>(width), static_cast<int>(height), fpdf::kBitmapBGRA,
                                                  picture.pixels.data(), static_cast<int>(stride));
  if (!bitmap) return unexpected(std::string("The page couldn’t be drawn."));
  {
    // The bitmap points into picture.pixels, so this scope closes it before the bytes are packed
    // and the vector resized.
    BitmapCloser bitmap_closer{pdfium, bitmap};
    const int flags = fpdf::kAnnot | fpdf::kReverseByteOrder;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    pdfium.FPDF_RenderPageBitmap(bitmap, page, 0, 0, w, h, 0, flags);
    // Form fields are drawn second, over the finished page, with the same placement and flags.
    if (doc.form) pdfium.FPDF_FFLDraw(doc.form, bitmap, page, 0, 0, w, h, 0, flags);
  }
  std::uint8_t* px = picture.pixels.data();
  const std::size_t pixels = std::size_t{width} * height;
  // Going forward is what makes packing in place work: pixel 2 is read from bytes 8 to 10 and
  // written to 6 to 8, never over a pixel still unread.
  for (std::size_t i = 0; i < pixels; ++i) {
    px[i * 3] = px[i * 4];
    px[i * 3 + 1] = px[i * 4 + 1];
    px[i * 3 + 2] = px[i * 4 + 2];
  }
  picture.pixels.resize(pixels * 3);
  return picture;
}

}  // namespace norvane
