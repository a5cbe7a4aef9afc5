// Jobs that build sample documents on the PDF thread. Each captures what it needs
// and is run with worker_call_sync, which carries its answer (and any fault inside
// it) back to the waiting caller.
#pragma once

#include <cstdint>
#include <optional>

#include "base/expected.h"
#include "pdf/engine.h"
#include "samples/sample_writer.h"

namespace norvane {

// With a page count, the chapters document of that many pages; without one, the
// illustrated report (drawn through the engine's PDFium).
struct MakeSampleJob {
  std::optional<std::uint64_t> pages;
  Expected<PdfBytes> operator()(Engine& engine) const;
};
inline MakeSampleJob make_sample_job(std::optional<std::uint64_t> pages) { return {pages}; }

// The chapters document of the given number of pages.
struct SampleBytesJob {
  std::uint64_t pages = 0;
  Expected<PdfBytes> operator()(Engine& engine) const;
};
inline SampleBytesJob sample_bytes_job(std::uint64_t pages) { return {pages}; }

// The illustrated report.
struct SampleReportJob {
  Expected<PdfBytes> operator()(Engine& engine) const;
};
inline SampleReportJob sample_report_job() { return {}; }

}  // namespace norvane
