/*
 * Sets a name as one text object on a new PDFium page, renders it dark on white at twice the
 * page's size, then turns darkness into alpha under a fixed ink colour. Each PDFium step is
 * checked where its result is needed, and a failure gives an empty answer.
 */
#include "pdf/sig_typed_job.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "pdf/doc.h"

namespace norvane {

namespace {

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx), so a two-byte é counts once.
std::size_t char_count(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

// Five characters give 5 × 54.4 + 96 = 368 points; one gives 150.4 and is raised to 200.
double typed_page_width(std::size_t chars) { return std::max(static_cast<double>(chars) * 64 * 0.85 + 96, 200.0); }

std::optional<RgbaPicture> SigTypedJob::operator()(Engine& engine) const {
  const Pdfium& pdfium = engine.pdfium;
  const std::size_t chars = char_count(name);
  // Tested before anything is created. At 200 characters the page is 10976 points wide, so the
  // bitmap is 21952 × 256 pixels, about 22 MB.
  if (chars == 0 || chars > kMaxTypedNameChars || font.empty()) return std::nullopt;
  OpenDoc doc;  // closes the new document on every way out
  doc.pdfium = &pdfium;
  doc.doc = pdfium.FPDF_CreateNewDocument();
  if (!doc.doc) return std::nullopt;
  // The 2 is PDFium's TrueType font type and the 1 asks for a CID font. The font and page closers
  // are declared after `doc`, so they are destroyed before it.
  FontCloser f{pdfium, pdfium.FPDFText_LoadFont(doc.doc, font.data(), static_cast<unsigned>(font.size()), 2, 1)};
  if (!f.font) return std::nullopt;
  const double page_w = typed_page_width(chars);
  PageCloser page{pdfium, pdfium.FPDFPage_New(doc.doc, pdfium.FPDF_GetPageCount(doc.doc), page_w, 128)};
  if (!page.page) return std::nullopt;
  FPDF_PAGEOBJECT text = pdfium.FPDFPageObj_CreateTextObj(doc.doc, f.font, 64.0f);
  if (!text) return std::nullopt;
  const std::vector<FPDF_WCHAR> wide = utf16z(name);
  // Until it is inserted in the page the text object has no other owner, so this way out has to
  // destroy it.
  if (!pdfium.FPDFText_SetText(text, wide.data())) {
    pdfium.FPDFPageObj_Destroy(text);
    return std::nullopt;
  }
  // A pure shift: 32 points from the left edge and 48.64 up from the bottom.
  pdfium.FPDFPageObj_Transform(text, 1, 0, 0, 1, 32, 48.64);
  pdfium.FPDFPage_InsertObject(page.page, text);  // the page owns it from here
  pdfium.FPDFPage_GenerateContent(page.page);

  const int bw = static_cast<int>(std::floor(2 * page_w));
  constexpr int bh = 256;
  BitmapCloser bitmap{pdfium, pdfium.FPDFBitmap_CreateEx(bw, bh, fpdf::kBitmapBGRA, nullptr, 0)};
  if (!bitmap.bitmap) return std::nullopt;
  // Rounded where the bitmap's width is floored: a page of 204.8 points gives a bitmap of 409
  // pixels and a drawn area of 410, whose last column falls outside the bitmap.
  const int area_w = static_cast<int>(std::round(2 * page_w));
  // The ground must be white, as white is what becomes fully transparent below.
  pdfium.FPDFBitmap_FillRect(bitmap.bitmap, 0, 0, area_w, bh, 0xFFFFFFFF);
  pdfium.FPDF_RenderPageBitmap(bitmap.bitmap, page.page, 0, 0, area_w, bh, 0, fpdf::kAnnot | fpdf::kReverseByteOrder);
  const auto* px = static_cast<const std::uint8_t*>(pdfium.FPDFBitmap_GetBuffer(bitmap.bitmap));
  const int stride = pdfium.FPDFBitmap_GetStride(bitmap.bitmap);
  if (!px || stride < bw * 4) return std::nullopt;

  RgbaPicture picture;
  picture.width = static_cast<std::uint32_t>(bw);
  picture.height = bh;
  picture.pixels.resize(std::size_t{picture.width} * bh * 4);
  for (int y = 0; y < bh; ++y) {
    // Rows are stepped by the stride, which may be wider than the pixels in a row.
    const std::uint8_t* row = px + static_cast<std::ptrdiff_t>(y) * stride;
    std::uint8_t* out = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width * 4;
    for (int x = 0; x < bw; ++x) {
      const std::uint8_t* p = row + x * 4;
      // The reversed byte order puts red first, which the weights 3, 6 and 1 rely on. White gives
      // 255 and so alpha 0, black gives alpha 255, and a grey of 128 gives 127.
      const unsigned luma = (3u * p[0] + 6u * p[1] + p[2]) / 10u;
      out[x * 4] = 13;
      out[x * 4 + 1] = 26;
      out[x * 4 + 2] = 89;
      out[x * 4 + 3] = static_cast<std::uint8_t>(255 - std::min(luma, 255u));
    }
  }
  return picture;
}

}  // namespace norvane
