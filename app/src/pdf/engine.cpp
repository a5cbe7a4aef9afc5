#include "pdf/engine.h"

namespace norvane {

OpenDoc::~OpenDoc() {
  if (!pdfium) return;
  if (form) pdfium->FPDFDOC_ExitFormFillEnvironment(form);
  if (doc) pdfium->FPDF_CloseDocument(doc);
}

Expected<OpenDoc*> engine_doc(Engine& engine, std::uint64_t id) {
  auto it = engine.docs.find(id);
  if (it == engine.docs.end()) return unexpected(std::string("The document is closed."));
  return it->second.get();
}

void engine_mark_changed(OpenDoc& doc) { doc.bytes_current = false; }

}  // namespace norvane
