// What the PDF thread owns: the PDFium access and the open documents by id.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/expected.h"
#include "pdf/batch_thread.h"
#include "pdf/kept_pages.h"
#include "pdf/pdfium_api.h"

namespace norvane {

// A page drawing begun and not finished (pdf/render.h); it holds the page, so it goes
// before its document.
struct PageDrawing;
struct PageDrawingDelete {
  void operator()(PageDrawing* drawing) const noexcept;
};
// The readings of a document's heavy pages (pdf/page_reading.h).
class PageReadings;
struct PageReadingsDelete {
  void operator()(PageReadings* readings) const noexcept;
};

// One open PDFium document: the handle, the bytes PDFium reads in place, and the
// form-fill environment when the document has a form.
struct OpenDoc {
  const Pdfium* pdfium = nullptr;
  FPDF_DOCUMENT doc = nullptr;
  std::vector<std::uint8_t> bytes;
  // Whether `bytes` are the document as it stands, so that they can be used in place of
  // a save: they were loaded unencrypted and without a repair, the document has no form
  // (filling and drawing a form change the document), and nothing has changed it through
  // PDFium since (`engine_mark_changed`).
  bool bytes_current = false;
  std::unique_ptr<FPDF_FORMFILLINFO> form_info;
  FPDF_FORMHANDLE form = nullptr;
  // Whether the document has a form that was left without form filling: its field
  // tree would cost PDFium minutes to read (`form_tree_too_costly`).
  bool forms_off = false;
  // A second PDFium document over `bytes` that the page survey loads its pages in while
  // they are current (`engine_survey_pages`), and the pages loaded in it so far.
  FPDF_DOCUMENT survey = nullptr;
  std::size_t survey_loads = 0;
  // The drawings of its pages begun and paused for the thread's other work; let go when
  // the document is changed in place or closed.
  std::vector<std::unique_ptr<PageDrawing, PageDrawingDelete>> drawings;
  // Pages kept loaded for the next drawing or reading of them (pdf/kept_pages.h). Kept
  // by whoever asks for a page, a reader included, hence mutable; closed when the
  // document is changed in place or closed, after the drawings that may hold them.
  mutable KeptPages kept;
  // The readings of its heavy pages, read in its drawing process (pdf/page_reading.h);
  // made when first asked for, cleared when the document is changed in place.
  mutable std::unique_ptr<PageReadings, PageReadingsDelete> readings;

  OpenDoc() = default;
  OpenDoc(const OpenDoc&) = delete;
  OpenDoc& operator=(const OpenDoc&) = delete;
  ~OpenDoc();  // lets the drawings and kept pages go, closes the survey's document, the form environment, then the document
};

// Closes a PDFium document or page, destroys a bitmap or closes a font when it goes; a
// null handle is left alone.
struct DocumentCloser {
  const Pdfium& pdfium;
  FPDF_DOCUMENT doc = nullptr;
  ~DocumentCloser() {
    if (doc) pdfium.FPDF_CloseDocument(doc);
  }
};
struct PageCloser {
  const Pdfium& pdfium;
  FPDF_PAGE page = nullptr;
  ~PageCloser() {
    if (page) pdfium.FPDF_ClosePage(page);
  }
};
struct BitmapCloser {
  const Pdfium& pdfium;
  FPDF_BITMAP bitmap = nullptr;
  ~BitmapCloser() {
    if (bitmap) pdfium.FPDFBitmap_Destroy(bitmap);
  }
};
// Closes a loaded font; declared after the document that owns it, so it goes first.
struct FontCloser {
  const Pdfium& pdfium;
  FPDF_FONT font = nullptr;
  ~FontCloser() {
    if (font) pdfium.FPDFFont_Close(font);
  }
};

class DrawProcesses;

struct Engine {
  const Pdfium& pdfium;
  std::unordered_map<std::uint64_t, std::unique_ptr<OpenDoc>> docs;
  // Where the documents' edits run; goes first, freeing what it holds.
  BatchThread batches;
  // The PDF thread's drawing processes (pdf/draw_process.h); none outside that thread.
  DrawProcesses* draws = nullptr;
  // Set by a background step that ends waiting for a drawing process's answer: the work
  // is not at its end, and its next step comes with the answer.
  bool step_waits = false;
};

// The open document with this id, or "The document is closed.".
Expected<OpenDoc*> engine_doc(Engine& engine, std::uint64_t id);

// Notes that the document is about to be changed through PDFium in place (its pages or
// fields): from now on only a save gives its bytes.
void engine_mark_changed(OpenDoc& doc);

// Closes the survey's document, and with it every object its pages parsed.
void engine_survey_rest(OpenDoc& doc);

}  // namespace norvane
