/*
 * Makes small PDFs with PDFium: one with a text label on each page, one from an image file. Both
 * jobs create an empty document, add pages and pass it to engine_save_bytes. The first failure
 * returns an error text instead of a partial document.
 */
#include "samples/sample_test_jobs.h"

#include "pdf/combine.h"

#include <algorithm>

#include "base/text.h"
#include "pdf/doc.h"

namespace norvane {

namespace {

// Takes a page index from 0 and reports it counted from 1.
std::string marker_failure(std::size_t page) {
  return "PDFium couldn’t make page " + std::to_string(page + 1) + " of the marker document.";
}

}  // namespace

Expected<PdfBytes> MarkersPdfJob::operator()(Engine& engine) const {
  const Pdfium& pdfium = engine.pdfium;
  OpenDoc doc;  // closes the new document on every way out
  doc.pdfium = &pdfium;
  doc.doc = pdfium.FPDF_CreateNewDocument();
  if (!doc.doc) {
    return unexpected("PDFium couldn’t make a new document (error " + std::to_string(pdfium.FPDF_GetLastError()) +
                      ").");
  }
  // Declared after doc, so it is destroyed before the document it was loaded into.
  FontCloser font{pdfium, pdfium.FPDFText_LoadStandardFont(doc.doc, "Helvetica")};
  if (!font.font) return unexpected(std::string("PDFium couldn’t load the Helvetica font."));

  for (std::size_t i = 0; i < labels.size(); ++i) {
    // Indexes count from 0; repeated ones change nothing, and those past the last label are
    // ignored.
    const bool wide = std::find(landscape.begin(), landscape.end(), i) != landscape.end();
    const double width = wide ? 792 : 612, height = wide ? 612 : 792;
    FPDF_PAGE page = pdfium.FPDFPage_New(doc.doc, static_cast<int>(i), width, height);
    if (!page) return unexpected(marker_failure(i));
    FPDF_PAGEOBJECT text = pdfium.FPDFPageObj_CreateTextObj(doc.doc, font.font, 24.0f);
    bool ok = text != nullptr;
    if (ok) {
      const std::vector<FPDF_WCHAR> label = utf16z(labels[i]);
      ok = pdfium.FPDFText_SetText(text, label.data());
      // No page owns the text object yet, so it has to be destroyed here.
      if (!ok) pdfium.FPDFPageObj_Destroy(text);
    }
    if (ok) {
      pdfium.FPDFPageObj_Transform(text, 1, 0, 0, 1, 72, height - 100);
      pdfium.FPDFPage_InsertObject(page, text);  // the page owns it from here
      // Writes the inserted object into the page's content; without this the label would be
      // missing from the saved file.
      ok = pdfium.FPDFPage_GenerateContent(page);
    }
    // Closed before ok is tested, so a failed page is closed too.
    pdfium.FPDF_ClosePage(page);
    if (!ok) return unexpected(marker_failure(i));
  }
  return engine_save_bytes(doc);
}

Expected<PdfBytes> SelftestImagePdfJob::operator()(Engine& engine) const {
  const Pdfium& pdfium = engine.pdfium;
  OpenDoc doc;  // closes the new document on every way out
  doc.pdfium = &pdfium;
  doc.doc = pdfium.FPDF_CreateNewDocument();
  if (!doc.doc) return unexpected(pdfium_error_text(pdfium, "make a new document"));
  if (auto placed = image_to_pdf_page(pdfium, doc.doc, path, std::nullopt); !placed) return unexpected(placed.error());
  return engine_save_bytes(doc);
}

}  // namespace norvane
