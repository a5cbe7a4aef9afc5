#include "pdf/markup_rects.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "generated_appearances.h"
#include "pdf/doc.h"

namespace norvane {

namespace {

struct Bounds {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  void add(float x, float y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
};

// A damaged file's numbers are not taken: nothing beyond this is a place on a page.
constexpr float kFarthest = 2.0e6f;

bool usable(float v) { return std::isfinite(v) && std::fabs(v) <= kFarthest; }

void take(std::optional<Bounds>& bounds, float x, float y) {
  if (!usable(x) || !usable(y)) return;
  if (!bounds) bounds = Bounds{x, y, x, y};
  bounds->add(x, y);
}

std::optional<Bounds> ink_bounds(const Pdfium& pdfium, FPDF_ANNOTATION annot) {
  std::optional<Bounds> bounds;
  const unsigned long strokes = pdfium.FPDFAnnot_GetInkListCount(annot);
  std::vector<FS_POINTF> points;
  for (unsigned long i = 0; i < strokes; ++i) {
    const unsigned long count = pdfium.FPDFAnnot_GetInkListPath(annot, i, nullptr, 0);
    if (count == 0) continue;
    points.assign(count, FS_POINTF{0, 0});
    const unsigned long got = pdfium.FPDFAnnot_GetInkListPath(annot, i, points.data(), count);
    for (unsigned long p = 0; p < std::min(got, count); ++p) take(bounds, points[p].x, points[p].y);
  }
  return bounds;
}

std::optional<Bounds> quad_bounds(const Pdfium& pdfium, FPDF_ANNOTATION annot) {
  std::optional<Bounds> bounds;
  const size_t quads = pdfium.FPDFAnnot_CountAttachmentPoints(annot);
  for (size_t i = 0; i < quads; ++i) {
    FS_QUADPOINTSF q{};
    if (!pdfium.FPDFAnnot_GetAttachmentPoints(annot, i, &q)) continue;
    take(bounds, q.x1, q.y1);
    take(bounds, q.x2, q.y2);
    take(bounds, q.x3, q.y3);
    take(bounds, q.x4, q.y4);
  }
  return bounds;
}

// Closer than this, a rectangle's side counts as the same.
constexpr float kSameSide = 0.01f;

// The rectangle the markup's drawing needs, when its /Rect is not that one already.
std::optional<Bounds> needed_rect(const Pdfium& pdfium, FPDF_ANNOTATION annot) {
  const int subtype = pdfium.FPDFAnnot_GetSubtype(annot);
  const bool ink = subtype == fpdf::kAnnotInk;
  const bool text_markup = subtype == fpdf::kAnnotHighlight || subtype == fpdf::kAnnotUnderline ||
                           subtype == fpdf::kAnnotSquiggly || subtype == fpdf::kAnnotStrikeOut;
  if (!ink && !text_markup) return std::nullopt;
  const std::optional<Bounds> drawn = ink ? ink_bounds(pdfium, annot) : quad_bounds(pdfium, annot);
  if (!drawn) return std::nullopt;
  FS_RECTF r{0, 0, 0, 0};
  if (!pdfium.FPDFAnnot_GetRect(annot, &r)) return drawn;
  const Bounds rect{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                    std::max(r.top, r.bottom)};
  if (ink) {
    // PDFium grows a drawing's rectangle by half the line itself: a rectangle that holds
    // the points is enough.
    const bool holds = rect.x0 <= drawn->x0 && rect.y0 <= drawn->y0 && rect.x1 >= drawn->x1 && rect.y1 >= drawn->y1;
    return holds ? std::nullopt : drawn;
  }
  // A text markup's appearance is laid out over its quads and flattened onto its
  // rectangle: the two must agree.
  const bool same = std::fabs(rect.x0 - drawn->x0) <= kSameSide && std::fabs(rect.y0 - drawn->y0) <= kSameSide &&
                    std::fabs(rect.x1 - drawn->x1) <= kSameSide && std::fabs(rect.y1 - drawn->y1) <= kSameSide;
  return same ? std::nullopt : drawn;
}

}  // namespace

void fit_markup_rects(const Pdfium& pdfium, FPDF_PAGE page) {
  const std::string mark(core::kGeneratedAppearanceKey);
  const std::vector<FPDF_WCHAR> yes = utf16z("true");
  const int count = pdfium.FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    FPDF_ANNOTATION annot = pdfium.FPDFPage_GetAnnot(page, i);
    if (!annot) continue;  // an entry that is no annotation dictionary
    // An appearance of its own (or one PDFium made up when the page was drawn before)
    // is drawn as it stands.
    if (!pdfium.FPDFAnnot_HasKey(annot, "AP") && !pdfium.FPDFAnnot_HasKey(annot, mark.c_str())) {
      if (const std::optional<Bounds> fit = needed_rect(pdfium, annot)) {
        const FS_RECTF rect{fit->x0, fit->y1, fit->x1, fit->y0};
        if (pdfium.FPDFAnnot_SetRect(annot, &rect)) pdfium.FPDFAnnot_SetStringValue(annot, mark.c_str(), yes.data());
      }
    }
    pdfium.FPDFPage_CloseAnnot(annot);
  }
}

}  // namespace norvane
