/*
 * Each job hands its page count or the engine's PDFium to one builder and returns that answer.
 */
#include "samples/sample_jobs.h"

#include "samples/sample.h"

namespace norvane {

Expected<PdfBytes> MakeSampleJob::operator()(Engine& engine) const {
  // Tests for a count, not its value: 0 still means chapters.
  if (pages) return sample_chapters_pdf(*pages);
  return sample_report_pdf(engine.pdfium);
}

Expected<PdfBytes> SampleBytesJob::operator()(Engine&) const { return sample_chapters_pdf(pages); }

Expected<PdfBytes> SampleReportJob::operator()(Engine& engine) const { return sample_report_pdf(engine.pdfium); }

}  // namespace norvane
