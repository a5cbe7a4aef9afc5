// What every drawing of a page to pixels shares, on the PDF thread and in the drawing
// process alike: the flags PDFium draws with, what a loaded page is given before it is
// first drawn, and the bitmap laid over the pixels handed back.
#pragma once

#include <cstdint>
#include <optional>

#include "pdf/pdfium_api.h"
#include "pdf/render.h"

namespace norvane {

// Annotations drawn, and the bytes in RGBA order.
inline constexpr int kPageDrawFlags = fpdf::kAnnot | fpdf::kReverseByteOrder;

// Readies a freshly loaded page for drawing: markups get the rectangle their strokes
// need, and images that would cost far more than the file holds are left out.
void ready_loaded_page(const Pdfium& pdfium, FPDF_PAGE page);

// Where a request's pixels lie: the page's picture at the request's zoom, its offset in
// the bitmap, and the bitmap's size in bytes. `covered` when the page covers the whole
// bitmap, whose bytes then start opaque white; otherwise they start all zero (beyond the
// page's edge stays transparent) and the page area is painted white.
struct CanvasPlan {
  PictureSize picture;
  std::int32_t ox = 0, oy = 0;
  std::uint64_t stride = 0;
  std::uint64_t size = 0;
  bool covered = false;
};
// None when the request's bitmap can't be made (no size, or past PDFium's limit).
std::optional<CanvasPlan> canvas_plan(const Pdfium& pdfium, FPDF_PAGE page, const RenderRequest& req);

// The bitmap over `pixels` (plan.size bytes, already filled with 0xFF when covered,
// else 0), with the page area painted white; null when PDFium can't make it.
FPDF_BITMAP canvas_bitmap(const Pdfium& pdfium, const CanvasPlan& plan, const RenderRequest& req, std::uint8_t* pixels);

}  // namespace norvane
