/*
 * Loads the given bytes into a document of its own, opens one page and reads back either its
 * annotation subtypes or its pixels. Both jobs go through private_page, which owns the document
 * and the page until the job returns, so nothing PDFium hands out for them may be kept longer. The
 * worker functions wrap the jobs for other threads: they move the bytes into the queued call and
 * block until it has answered.
 */
#include "pdf/annotate_test_jobs.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "pdf/doc.h"

namespace norvane {

namespace {

// Indexed by PDFium's subtype number, so the order matters. The 29 entries cover 0 to 28, the
// range annotation_subtype_name checks before it looks here.
constexpr const char* kSubtypeNames[] = {
    "Unknown",   "Text",           "Link",      "FreeText",  "Line",      "Square", "Circle",      "Polygon",
    "Polyline",  "Highlight",      "Underline", "Squiggly",  "Strikeout", "Stamp",  "Caret",       "Ink",
    "Popup",     "FileAttachment", "Sound",     "Movie",     "Widget",    "Screen", "PrinterMark", "TrapNet",
    "Watermark", "ThreeD",         "RichMedia", "XfaWidget", "Redacted"};

// A page of the bytes loaded as a private document; the page closes before the document.
struct PrivatePage {
  // Members are destroyed in reverse order of declaration, so the document has to stay declared
  // ahead of the page.
  std::unique_ptr<OpenDoc> doc;
  PageCloser page;
};

Expected<std::unique_ptr<PrivatePage>> private_page(const Pdfium& pdfium, std::vector<std::uint8_t> bytes,
                                                    std::uint64_t index) {
  Expected<std::unique_ptr<OpenDoc>> doc = engine_load_bytes(pdfium, std::move(bytes), std::nullopt);
  if (!doc) return unexpected(doc.error());
  const int count = pdfium.FPDF_GetPageCount((**doc).doc);
  const auto i = static_cast<std::int32_t>(static_cast<std::uint32_t>(index));
  // Indexes count from zero and messages from one: index 4 in a document of 4 pages reports that
  // there is no page 5.
  if (i < 0 || i >= count) return unexpected("This PDF has no page " + std::to_string(index + 1) + ".");
  FPDF_PAGE page = pdfium.FPDF_LoadPage((**doc).doc, i);
  if (!page) return unexpected("Page " + std::to_string(index + 1) + " couldn’t be loaded.");
  return std::unique_ptr<PrivatePage>(new PrivatePage{std::move(*doc), PageCloser{pdfium, page}});
}

// Rounds to the nearest whole pixel, so 595.28 gives 595 and 841.89 gives 842. Converting a NaN or
// an out-of-range value to int is undefined, so NaN becomes 0, which the render job refuses, and
// the rest stop at the limits of int.
int rounded_side(float v) {
  const double r = std::round(static_cast<double>(v));
  if (std::isnan(r)) return 0;
  if (r >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (r <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<int>(r);
}

}  // namespace

std::string annotation_subtype_name(int subtype) {
  if (subtype < 0 || subtype > 28) return "Unknown";
  return kSubtypeNames[subtype];
}

Expected<std::vector<std::string>> annotate_test_reload_job(Engine& engine, std::vector<std::uint8_t> bytes,
                                                            std::uint64_t page_index) {
  const Pdfium& pdfium = engine.pdfium;
  Expected<std::unique_ptr<PrivatePage>> taken = private_page(pdfium, std::move(bytes), page_index);
  if (!taken) return unexpected(taken.error());
  FPDF_PAGE page = (**taken).page.page;
  std::vector<std::string> names;
  for (int i = 0; i < pdfium.FPDFPage_GetAnnotCount(page); ++i) {
    FPDF_ANNOTATION annot = pdfium.FPDFPage_GetAnnot(page, i);
    // An annotation that can't be opened ends the list, so there may be fewer names than the
    // page's count. Each handle that was opened is closed before the next one.
    if (!annot) break;
    names.push_back(annotation_subtype_name(pdfium.FPDFAnnot_GetSubtype(annot)));
    pdfium.FPDFPage_CloseAnnot(annot);
  }
  return names;
}

Expected<PagePixels> annotate_test_render_job(Engine& engine, std::vector<std::uint8_t> bytes,
                                              std::uint64_t page_index) {
  const Pdfium& pdfium = engine.pdfium;
  Expected<std::unique_ptr<PrivatePage>> taken = private_page(pdfium, std::move(bytes), page_index);
  if (!taken) return unexpected(taken.error());
  FPDF_PAGE page = (**taken).page.page;
  const OpenDoc& doc = *(**taken).doc;
  // PDFium gives page sizes in points, so a page of 612 by 792 points becomes a bitmap of 612 by
  // 792 pixels.
  const int width = rounded_side(pdfium.FPDF_GetPageWidthF(page));
  const int height = rounded_side(pdfium.FPDF_GetPageHeightF(page));
  FPDF_BITMAP bitmap =
      width > 0 && height > 0 ? pdfium.FPDFBitmap_CreateEx(width, height, fpdf::kBitmapBGRA, nullptr, 0) : nullptr;
  if (!bitmap) return unexpected(std::string("The page couldn’t be drawn."));
  BitmapCloser bitmap_closer{pdfium, bitmap};
  // Rendering paints over what the bitmap holds, so the opaque white has to be there first.
  pdfium.FPDFBitmap_FillRect(bitmap, 0, 0, width, height, 0xFFFFFFFFul);
  // PDFium's reversed byte order writes red first, which is why the rows can be copied below as
  // RGBA although the bitmap was created as BGRA.
  const int flags = fpdf::kAnnot | fpdf::kReverseByteOrder;
  pdfium.FPDF_RenderPageBitmap(bitmap, page, 0, 0, width, height, 0, flags);
  // Form fields are drawn by a separate call on top of the finished page, with the same box and
  // flags so that they line up.
  if (doc.form) pdfium.FPDF_FFLDraw(doc.form, bitmap, page, 0, 0, width, height, 0, flags);
  const auto* buffer = static_cast<const std::uint8_t*>(pdfium.FPDFBitmap_GetBuffer(bitmap));
  const int stride = pdfium.FPDFBitmap_GetStride(bitmap);
  if (!buffer || stride < width * 4) return unexpected(std::string("The page couldn’t be drawn."));
  PagePixels out;
  out.width = static_cast<std::uint64_t>(width);
  out.height = static_cast<std::uint64_t>(height);
  out.rgba.resize(out.width * out.height * 4);
  // The bitmap's rows may be longer than the pixels in them, so each is copied alone and the
  // padding dropped: at a width of 595, 2380 bytes per row are kept.
  for (int y = 0; y < height; ++y) {
    std::memcpy(out.rgba.data() + static_cast<std::size_t>(y) * out.width * 4,
                buffer + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), out.width * 4);
  }
  return out;
}

Expected<std::vector<std::string>> worker_annotate_test_reload(PdfWorker& worker, std::vector<std::uint8_t> bytes,
                                                               std::uint64_t page_index) {
  // The lambda is mutable so that the captured bytes can be moved on into the job instead of
  // copied.
  return worker_call_sync(worker, [bytes = std::move(bytes), page_index](Engine& engine) mutable {
    return annotate_test_reload_job(engine, std::move(bytes), page_index);
  });
}

Expected<PagePixels> worker_annotate_test_render(PdfWorker& worker, std::vector<std::uint8_t> bytes,
                                                 std::uint64_t page_index) {
  return worker_call_sync(worker, [bytes = std::move(bytes), page_index](Engine& engine) mutable {
    return annotate_test_render_job(engine, std::move(bytes), page_index);
  });
}

}  // namespace norvane
