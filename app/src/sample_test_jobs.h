// Jobs that make small test documents through PDFium on the PDF thread, for the
// self-test and the automation harness. Run them with worker_call_sync.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine.h"
#include "expected.h"
#include "sample_writer.h"

namespace norvane {

// One page per label, in order, the label in Helvetica 24 at (72, page height − 100);
// the pages whose index is listed are landscape (792 × 612), the others portrait.
struct MarkersPdfJob {
  std::vector<std::string> labels;
  std::vector<std::uint64_t> landscape;
  Expected<PdfBytes> operator()(Engine& engine) const;
};
inline MarkersPdfJob markers_pdf_job(std::vector<std::string> labels, std::vector<std::uint64_t> landscape) {
  return {std::move(labels), std::move(landscape)};
}

}  // namespace norvane
