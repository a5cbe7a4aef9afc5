// Recognize Text in one blocking call, for automation and the self-test: the listed
// pages that need text are drawn and recognised one after another, and their lines
// added as one undo step "Recognize Text". Never call it on the PDF thread.
#pragma once

#include <cstdint>
#include <vector>

#include "base/expected.h"
#include "pdf/doc_file.h"
#include "pdf/worker.h"

namespace norvane {

// The number of pages that received text, or the error: "The document is closed.",
// "Recognition stopped." (the recognition never answered), the recognition's own
// text, or the edit's. Nothing is added on any error. A fault of a PDF-thread job is
// raised again here. The caller asks ocr_language_available first.
Expected<std::uint64_t> ocr_recognize_document(PdfWorker& worker, DocFile& file,
                                               const std::vector<std::uint64_t>& pages);

}  // namespace norvane
