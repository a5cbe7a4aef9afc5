#include "pdf/engine.h"

#include "pdf/content_guard.h"
#include "pdf/page_reading.h"

namespace norvane {

OpenDoc::~OpenDoc() {
  drawings.clear();
  kept.clear();  // its pages go before the form environment and the document
  content_guard_forget(*this);
  if (!pdfium) return;
  engine_survey_rest(*this);
  if (form) pdfium->FPDFDOC_ExitFormFillEnvironment(form);
  if (doc) pdfium->FPDF_CloseDocument(doc);
}

Expected<OpenDoc*> engine_doc(Engine& engine, std::uint64_t id) {
  auto it = engine.docs.find(id);
  if (it == engine.docs.end()) return unexpected(std::string("The document is closed."));
  return it->second.get();
}

void engine_mark_changed(OpenDoc& doc) {
  doc.bytes_current = false;
  doc.drawings.clear();  // their pages are no longer the document's
  doc.kept.clear();      // nor are the kept ones; a change may need them closed
  if (doc.readings) doc.readings->clear();
  engine_survey_rest(doc);  // its pages are the bytes', no longer the document's
  content_guard_pages_changed(doc);
}

void engine_survey_rest(OpenDoc& doc) {
  if (doc.survey && doc.pdfium) doc.pdfium->FPDF_CloseDocument(doc.survey);
  doc.survey = nullptr;
  doc.survey_loads = 0;
}

}  // namespace norvane
