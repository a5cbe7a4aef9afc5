/*
 * Draws the first page of a PDF held in memory onto a white canvas and hands back its colours as
 * tightly packed RGB. Data goes from the bytes to a loaded document, a page, a four-byte-per-pixel
 * buffer that PDFium draws into, and last a three-byte copy. Each failed step answers nothing, and
 * the closers release what was opened by then.
 */
#include "pdf/rasterize.h"

#include <limits>
#include <new>

#include "pdf/engine.h"

namespace norvane {

std::optional<std::vector<std::uint8_t>> rasterize_callback(const Pdfium& pdfium, std::span<const std::uint8_t> pdf,
                                                            std::uint32_t width, std::uint32_t height) {
  FPDF_DOCUMENT loaded = pdfium.FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
  if (!loaded) {
    (void)pdfium.FPDF_GetLastError();  // why does not matter: the core only learns "nothing"
    return std::nullopt;
  }
  const DocumentCloser doc{pdfium, loaded};  // closes the document in every case
  if (pdfium.FPDF_GetPageCount(doc.doc) <= 0) return std::nullopt;
  FPDF_PAGE page = pdfium.FPDF_LoadPage(doc.doc, 0);
  if (!page) return std::nullopt;
  // Declared after `doc`, so it is destroyed first: the page closes before its document.
  PageCloser page_closer{pdfium, page};

  // PDFium takes the sizes and the row length as int.
  constexpr std::uint32_t kMaxSide = std::numeric_limits<int>::max() / 4;
  // The quarter of the int range keeps `width * 4` within int: 536870911 × 4 = 2147483644.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;
  const std::uint64_t stride = std::uint64_t{width} * 4;
  // Worked out in 64 bits, so the product can't wrap before the test: 40000 × 40000 gives 6.4
  // billion bytes and is refused.
  if (stride * height > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;

  std::vector<std::uint8_t> bgra;
  try {
    bgra.resize(static_cast<std::size_t>(stride * height));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  FPDF_BITMAP bitmap = pdfium.FPDFBitmap_CreateEx(static_cast<int>(width), static_cast<int>(height), fpdf::kBitmapBGRA,
                                                  bgra.data(), static_cast<int>(stride));
  if (!bitmap) return std::nullopt;
  {
    BitmapCloser bitmap_closer{pdfium, bitmap};
    // The buffer starts as zeros, which is transparent black; opaque white beneath the page lets
    // the alpha be dropped below.
    if (!pdfium.FPDFBitmap_FillRect(bitmap, 0, 0, static_cast<int>(width), static_cast<int>(height), 0xFFFFFFFFul)) {
      return std::nullopt;
    }
    pdfium.FPDF_RenderPageBitmap(bitmap, page, 0, 0, static_cast<int>(width), static_cast<int>(height), 0,
                                 fpdf::kAnnot);
  }

  // Blue, green, red, alpha in; red, green, blue out.
  std::vector<std::uint8_t> rgb;
  try {
    rgb.resize(static_cast<std::size_t>(std::uint64_t{width} * height * 3));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  const std::uint8_t* in = bgra.data();
  std::uint8_t* out = rgb.data();
  // Rows have no padding, so one run over the pixels covers the picture: 2 × 2 reads 16 bytes and
  // writes 12.
  for (std::size_t px = 0, n = std::size_t{width} * height; px < n; ++px, in += 4, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
  return rgb;
}

// Holds `pdfium` by reference, so it must outlive the callback.
core::RasterizeCallback make_rasterize_callback(const Pdfium& pdfium) {
  return [&pdfium](std::span<const std::uint8_t> pdf, std::uint32_t width, std::uint32_t height) {
    return rasterize_callback(pdfium, pdf, width, height);
  };
}

}  // namespace norvane
