// Jobs that make small test documents through PDFium on the PDF thread, for the
// self-test and the automation harness. Run them with worker_call_sync.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/expected.h"
#include "pdf/engine.h"
#include "samples/sample_writer.h"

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

// A one-page PDF of an image file, its page sized and placed as an image page of a
// combined document; the image's error text when it can't be read.
struct SelftestImagePdfJob {
  std::filesystem::path path;
  Expected<PdfBytes> operator()(Engine& engine) const;
};
inline SelftestImagePdfJob selftest_image_pdf_job(std::filesystem::path path) { return {std::move(path)}; }

}  // namespace norvane
