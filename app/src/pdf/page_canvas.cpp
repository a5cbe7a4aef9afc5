/*
 * Lays a render request over a pixel buffer that PDFium draws into directly. canvas_plan comes
 * first and gives offsets, stride and byte count; the caller then supplies the buffer, filled as
 * plan.covered calls for, and canvas_bitmap wraps it, so the pixels must outlive the bitmap.
 */
#include "pdf/page_canvas.h"

#include <limits>

#include "pdf/markup_rects.h"
#include "pdf/oversized_images.h"

namespace norvane {

void ready_loaded_page(const Pdfium& pdfium, FPDF_PAGE page) {
  fit_markup_rects(pdfium, page);
  drop_oversized_images(pdfium, page);
}

std::optional<CanvasPlan> canvas_plan(const Pdfium& pdfium, FPDF_PAGE page, const RenderRequest& req) {
  CanvasPlan plan;
  plan.picture = picture_size(pdfium.FPDF_GetPageWidthF(page), pdfium.FPDF_GetPageHeightF(page), req.zoom);
  const bool preview = req.x == RenderRequest::kPreviewX;
  // The page shifts opposite to the request: x = 256 gives ox = −256.
  plan.ox = preview ? 0 : static_cast<std::int32_t>(0u - req.x);
  plan.oy = preview ? 0 : static_cast<std::int32_t>(0u - req.y);
  // A quarter of the int range keeps width × 4, at most 2,147,483,644, within the int stride
  // PDFium takes.
  constexpr std::uint32_t kMaxSide = std::numeric_limits<std::int32_t>::max() / 4;
  if (req.width == 0 || req.height == 0 || req.width > kMaxSide || req.height > kMaxSide) return std::nullopt;
  plan.stride = std::uint64_t{req.width} * 4;
  plan.size = plan.stride * req.height;
  if (plan.size > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;  // PDFium's own limit
  // Summed in 64 bits so it can't overflow. A picture 1000 wide at ox −768 ends at column 232,
  // short of a 256-wide bitmap: not covered.
  plan.covered = plan.ox <= 0 && plan.oy <= 0 && std::int64_t{plan.ox} + plan.picture.width >= req.width &&
                 std::int64_t{plan.oy} + plan.picture.height >= req.height;
  return plan;
}

FPDF_BITMAP canvas_bitmap(const Pdfium& pdfium, const CanvasPlan& plan, const RenderRequest& req,
                          std::uint8_t* pixels) {
  FPDF_BITMAP bitmap = pdfium.FPDFBitmap_CreateEx(static_cast<int>(req.width), static_cast<int>(req.height),
                                                  fpdf::kBitmapBGRA, pixels, static_cast<int>(plan.stride));
  if (bitmap && !plan.covered)
    pdfium.FPDFBitmap_FillRect(bitmap, plan.ox, plan.oy, plan.picture.width, plan.picture.height, 0xFFFFFFFFul);
  return bitmap;
}

}  // namespace norvane
