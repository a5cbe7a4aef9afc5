// The program's sample documents: the illustrated report, the chapters document of
// any length and the membership form, built object by object with the sample writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "pdf/pdfium_api.h"
#include "samples/sample_writer.h"

namespace norvane {

// The body text of the report, also the chapters document's paragraph (twice).
extern const std::string_view kSampleBodyText;
// The report's title: the organisation name, an en dash and "Annual Report 2026".
extern const std::string_view kSampleReportTitle;
// The contact of the report's first page.
extern const std::string_view kSampleContactName;
extern const std::string_view kSampleContactPhone;

// The five-page illustrated report. Its two pictures are drawn through PDFium, so it
// runs on a PDF thread.
Expected<PdfBytes> sample_report_pdf(const Pdfium& pdfium);

// The most pages a chapters document may have.
inline constexpr std::uint64_t kMaxChapterPages = 100000;

// A document of `pages` pages, ten to a chapter, each headed "Chapter {}, page {}"
// with one paragraph of body text. More than kMaxChapterPages pages is refused.
Expected<PdfBytes> sample_chapters_pdf(std::uint64_t pages);

// The one-page fillable membership form; the same bytes on every call.
PdfBytes sample_membership_form();

// --- Parts of the report -------------------------------------------------------

// One row of the membership form: the field name, its label and the height of its guide rule.
struct ReportFormRow {
  const char* name;
  const char* label;
  float y;
};
extern const ReportFormRow kReportFormRows[4];

// Adds the report's form layer for the given page (fonts, four text fields, the
// check box, their appearances and the interactive form, linked from the Catalog)
// and returns the widget references in field order.
pdf::Array sample_report_form_page(pdf::Document& doc, pdf::Ref page);

// RGB pixels, three bytes a pixel, rows from the top.
struct SamplePicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

// Draws a one-page scene of width × height points (the five sample fonts at hand,
// and the shading as Sh1 when given) and renders it at one pixel per point.
Expected<SamplePicture> sample_picture_render(const Pdfium& pdfium, std::uint32_t width, std::uint32_t height,
                                              std::string content, std::optional<pdf::Dict> shading);

// The two scenes of the report: the cover photograph (content and its sky shading)
// and the scanned meeting minutes.
std::string sample_cover_scene();
pdf::Dict sample_cover_shading();
std::string sample_minutes_scene();

// One gray byte per RGB pixel: (299 R + 587 G + 114 B) / 1000, truncated.
std::vector<std::uint8_t> sample_gray_pixels(const std::vector<std::uint8_t>& rgb);

}  // namespace norvane
