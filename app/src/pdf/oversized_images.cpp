#include "pdf/oversized_images.h"

#include <utility>
#include <vector>

namespace norvane {

namespace {

bool oversized(const Pdfium& pdfium, FPDF_PAGEOBJECT object) {
  unsigned int width = 0, height = 0;
  if (!pdfium.FPDFImageObj_GetImagePixelSize(object, &width, &height)) return false;
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels <= kMaxDrawnImagePixels) return false;
  // A large scan (a drawing at 300 dpi on A0 is 140 million pixels) is drawn however
  // long it takes: its pixels are in the file. Only a size its bytes can't hold is not.
  const unsigned long held = pdfium.FPDFImageObj_GetImageDataRaw(object, nullptr, 0);
  return std::uint64_t{held} * kMinDrawnPixelsPerByte < pixels;
}

}  // namespace

std::size_t drop_oversized_images(const Pdfium& pdfium, FPDF_PAGE page) {
  std::size_t dropped = 0;
  // The page's objects, then each form's: forms are gone through from a list of their
  // own rather than by calls within calls, however deeply they nest.
  std::vector<FPDF_PAGEOBJECT> forms;
  for (int i = pdfium.FPDFPage_CountObjects(page); i-- > 0;) {
    FPDF_PAGEOBJECT object = pdfium.FPDFPage_GetObject(page, i);
    if (!object) continue;
    const int type = pdfium.FPDFPageObj_GetType(object);
    if (type == fpdf::kPageObjForm) {
      forms.push_back(object);
    } else if (type == fpdf::kPageObjImage && oversized(pdfium, object) && pdfium.FPDFPage_RemoveObject(page, object)) {
      pdfium.FPDFPageObj_Destroy(object);  // removed objects belong to the caller
      ++dropped;
    }
  }
  while (!forms.empty()) {
    FPDF_PAGEOBJECT form = forms.back();
    forms.pop_back();
    for (int i = pdfium.FPDFFormObj_CountObjects(form); i-- > 0;) {
      FPDF_PAGEOBJECT object = pdfium.FPDFFormObj_GetObject(form, static_cast<unsigned long>(i));
      if (!object) continue;
      const int type = pdfium.FPDFPageObj_GetType(object);
      if (type == fpdf::kPageObjForm) {
        forms.push_back(object);
      } else if (type == fpdf::kPageObjImage && oversized(pdfium, object) &&
                 pdfium.FPDFFormObj_RemoveObject(form, object)) {
        pdfium.FPDFPageObj_Destroy(object);
        ++dropped;
      }
    }
  }
  return dropped;
}

}  // namespace norvane
