#include "pdf/engine.h"

#include "pdf/content_guard.h"

namespace norvane {

OpenDoc::~OpenDoc() {
  content_guard_forget(*this);
  if (!pdfium) return;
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
  content_guard_pages_changed(doc);
}

}  // namespace norvane
