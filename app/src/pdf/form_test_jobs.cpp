/*
 * Checks form handling from both sides. One job loads bytes, flattens a page and counts dark
 * pixels in a rectangle; one loads bytes and reads back the third page's fields; one fills that
 * page in an already open document, with the bytes from before the change kept. Reading and
 * filling share each_form_field, which walks the page's annotations and hands the form fields to a
 * visitor, so both judge check boxes and field names alike. Pages are held by a PageCloser inside
 * the lifetime of their document.
 */
#include "pdf/form_test_jobs.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <fmt/format.h>

#include "base/text.h"
#include "pdf/doc.h"
#include "pdf/form_fields.h"
#include "pdf/form_fill.h"

namespace norvane {

namespace {

// 2 × v as a pixel index: the fraction dropped, below 0 as 0, past the int range pinned.
std::int64_t pixel_index(float v) {
  const double d = std::trunc(2.0 * static_cast<double>(v));
  // Written as a negation so that NaN, which fails each comparison, also ends as 0. A page width
  // of 595.28 points gives 1190.56 and so 1190.
  if (!(d > 0)) return 0;
  return d >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<std::int64_t>(d);
}

// The page of the document, when it has one, or the text that says why not.
Expected<FPDF_PAGE> take_page(const OpenDoc& doc, std::uint64_t index) {
  const Pdfium& pdfium = *doc.pdfium;
  // The INT_MAX test keeps the cast below from changing the index, since PDFium takes page numbers
  // as int. The messages count from 1, so index 2 is reported as page 3.
  if (index >= pdfium_page_count(pdfium, doc.doc) || index > INT_MAX)
    return unexpected(fmt::format("The document has no page {}.", index + 1));
  // The caller has to close the page it gets; both callers pass it straight to a PageCloser.
  FPDF_PAGE page = pdfium.FPDF_LoadPage(doc.doc, static_cast<int>(index));
  if (!page) return unexpected(fmt::format("Page {} couldn’t be loaded.", index + 1));
  return page;
}

// The widget's form-field type, when the annotation is a form field of the document.
std::optional<int> form_field_type(const OpenDoc& doc, FPDF_ANNOTATION annot) {
  const Pdfium& pdfium = *doc.pdfium;
  const int subtype = pdfium.FPDFAnnot_GetSubtype(annot);
  // Without a form handle there is no field type to ask for, so a document opened without form
  // filling shows no form fields to each_form_field.
  if ((subtype != fpdf::kAnnotWidget && subtype != fpdf::kAnnotXfaWidget) || !doc.form) return std::nullopt;
  const int type = pdfium.FPDFAnnot_GetFormFieldType(doc.form, annot);
  // PDFium answers -1 when it can't tell the type.
  if (type == -1) return std::nullopt;
  return type;
}

// A string entry of the annotation stored as a text, a name or a stream, or none.
std::optional<std::string> entry_text(const Pdfium& pdfium, FPDF_ANNOTATION annot, const char* key) {
  if (!pdfium.FPDFAnnot_HasKey(annot, key)) return std::nullopt;
  const int type = pdfium.FPDFAnnot_GetValueType(annot, key);
  if (type != fpdf::kObjectString && type != fpdf::kObjectName && type != fpdf::kObjectStream) return std::nullopt;
  // Asked with no buffer, PDFium returns the length in bytes with the UTF-16 terminator included,
  // so 2 means an empty string. That counts as no entry here.
  if (pdfium.FPDFAnnot_GetStringValue(annot, key, nullptr, 0) <= 2) return std::nullopt;
  return read_utf16([&](void* buf, unsigned long len) {
    return pdfium.FPDFAnnot_GetStringValue(annot, key, static_cast<FPDF_WCHAR*>(buf), len);
  });
}

// The annotation's own appearance state decides alone when it has one: "Yes" is on and any other
// text, such as "Off", is off. Only without that entry is PDFium's checked state asked, and last
// the field's value.
bool check_box_on(const OpenDoc& doc, FPDF_ANNOTATION annot) {
  const Pdfium& pdfium = *doc.pdfium;
  if (auto state = entry_text(pdfium, annot, "AS")) return *state == "Yes" || *state == "/Yes";
  if (pdfium.FPDFAnnot_IsChecked(doc.form, annot)) return true;
  return read_utf16([&](void* buf, unsigned long len) {
           return pdfium.FPDFAnnot_GetFormFieldValue(doc.form, annot, static_cast<FPDF_WCHAR*>(buf), len);
         }) == "Yes";
}

// Needs doc.form. It holds for the calls here because each_form_field visits nothing when the form
// handle is missing.
std::string field_name(const OpenDoc& doc, FPDF_ANNOTATION annot) {
  return read_utf16([&](void* buf, unsigned long len) {
    return doc.pdfium->FPDFAnnot_GetFormFieldName(doc.form, annot, static_cast<FPDF_WCHAR*>(buf), len);
  });
}

std::optional<std::string> text_field_value(const OpenDoc& doc, FPDF_ANNOTATION annot) {
  const Pdfium& pdfium = *doc.pdfium;
  // A rich text field keeps its formatted value under "RV", so that entry is read in place of the
  // plain value, and an empty one counts as none.
  if (pdfium.FPDFAnnot_GetFormFieldFlags(doc.form, annot) & kFieldFlagRichText) {
    if (!pdfium.FPDFAnnot_HasKey(annot, "RV")) return std::nullopt;
    return entry_text(pdfium, annot, "RV");
  }
  // Length 0 means PDFium gave no value at all. An empty value still has its 2-byte terminator,
  // passes this test and comes back as an empty string.
  if (pdfium.FPDFAnnot_GetFormFieldValue(doc.form, annot, nullptr, 0) == 0) return std::nullopt;
  return read_utf16([&](void* buf, unsigned long len) {
    return pdfium.FPDFAnnot_GetFormFieldValue(doc.form, annot, static_cast<FPDF_WCHAR*>(buf), len);
  });
}

// Calls `visit` with each form field of the page (its index, its type) until it
// answers false; every annotation is closed after its visit.
template <class Visit>
void each_form_field(const OpenDoc& doc, FPDF_PAGE page, Visit&& visit) {
  const Pdfium& pdfium = *doc.pdfium;
  // The index given to the visitor is the annotation's place on the page, not a count of fields,
  // because form_set_field_value takes it in fill_report_form. The annotation handle is valid only
  // during the visit.
  for (int i = 0; i < pdfium.FPDFPage_GetAnnotCount(page); ++i) {
    FPDF_ANNOTATION annot = pdfium.FPDFPage_GetAnnot(page, i);
    if (!annot) break;
    bool go_on = true;
    if (auto type = form_field_type(doc, annot)) go_on = visit(i, *type, annot);
    pdfium.FPDFPage_CloseAnnot(annot);
    if (!go_on) break;
  }
}

// Switches on the check boxes of the third page and types the test name into
// "full_name", each through the form filling.
Expected<Done> fill_report_form(OpenDoc& doc) {
  // The fills are collected first and applied after the inner block has closed the page, so no
  // page or annotation handle from the walk is still open while the form filling changes the
  // document.
  std::vector<std::pair<std::uint64_t, FieldInput>> fills;
  {
    auto page = take_page(doc, 2);
    if (!page) return unexpected(page.error());
    PageCloser closer{*doc.pdfium, *page};
    each_form_field(doc, *page, [&](int i, int type, FPDF_ANNOTATION annot) {
      // Boxes that are already on are skipped because a click would switch them off again.
      if (type == fpdf::kFieldCheckBox && !check_box_on(doc, annot)) {
        fills.emplace_back(i, FieldInput::click());
      } else if (type == fpdf::kFieldTextField && field_name(doc, annot) == "full_name") {
        fills.emplace_back(i, FieldInput::text(std::string(kReportTestName)));
      }
      return true;
    });
  }
  // The first fill that fails ends the run with its error; fills made before it are not undone
  // here but left to the snapshot around this function.
  for (auto& [index, input] : fills) {
    auto filled = form_set_field_value(doc, 2, index, std::move(input));
    if (!filled) return unexpected(filled.error());
  }
  return Done{};
}

}  // namespace

std::uint64_t FillTestRenderJob::operator()(Engine& engine) const {
  const Pdfium& pdfium = engine.pdfium;
  auto doc = engine_load_bytes(pdfium, bytes, std::nullopt);
  // Bytes that need a password fail to load, since none is given, and so count as 0.
  if (!doc || page > INT_MAX) return 0;
  FPDF_DOCUMENT d = (*doc)->doc;
  {
    PageCloser first{pdfium, pdfium.FPDF_LoadPage(d, static_cast<int>(page))};
    if (!first.page) return 0;
    // Flattening moves the annotations' appearances into the page contents. The page is then
    // closed and loaded again, so that the drawing below starts from the changed contents.
    pdfium.FPDFPage_Flatten(first.page, 0);
  }
  PageCloser p{pdfium, pdfium.FPDF_LoadPage(d, static_cast<int>(page))};
  if (!p.page) return 0;
  const float w = pdfium.FPDF_GetPageWidthF(p.page);
  const float h = pdfium.FPDF_GetPageHeightF(p.page);
  const int bw = static_cast<int>(pixel_index(w));
  const int bh = static_cast<int>(pixel_index(h));
  // With no buffer passed, PDFium allocates the pixels and chooses the stride, which is why the
  // stride is asked for below and not taken as bw * 4.
  BitmapCloser bitmap{pdfium, pdfium.FPDFBitmap_CreateEx(bw, bh, fpdf::kBitmapBGRA, nullptr, 0)};
  if (!bitmap.bitmap) return 0;
  // Opaque white first: an untouched pixel sums to 765 and can't count as dark.
  pdfium.FPDFBitmap_FillRect(bitmap.bitmap, 0, 0, bw, bh, 0xFFFFFFFF);
  pdfium.FPDF_RenderPageBitmap(bitmap.bitmap, p.page, 0, 0, bw, bh, 0, fpdf::kAnnot);
  const auto* px = static_cast<const std::uint8_t*>(pdfium.FPDFBitmap_GetBuffer(bitmap.bitmap));
  const int stride = pdfium.FPDFBitmap_GetStride(bitmap.bitmap);
  if (!px || stride <= 0) return 0;
  auto dark = [&](std::int64_t row, std::int64_t col) {
    const std::uint8_t* q = px + row * stride + col * 4;
    // The three colour bytes are summed and the fourth, alpha, is left out. A grey of 149 gives
    // 447 and is dark; 150 gives 450 and is not.
    return q[0] + q[1] + q[2] < 450;
  };

  const std::int64_t c0 = pixel_index(x0), c1 = std::min<std::int64_t>(pixel_index(x1), bw);
  // PDF y grows upwards and bitmap rows grow downwards, so y1 gives the first row. On a page 792
  // points high, y from 700 to 720 becomes rows 144 up to but not including 184. The ends are
  // clipped to the bitmap; an inverted or outside rectangle leaves the loops empty.
  const std::int64_t r0 = pixel_index(h - y1), r1 = std::min<std::int64_t>(pixel_index(h - y0), bh);
  if (const char* debug = std::getenv("FILL_DEBUG"); debug && valid_utf8(debug) == debug) {
    std::map<std::int64_t, std::uint64_t> bands;
    // Dark pixels of the whole page in bands of 40 rows, 20 points each. The map keeps the bands
    // from top to bottom and leaves out those without dark pixels. The region is printed before
    // clipping.
    for (std::int64_t row = 0; row < bh; ++row)
      for (std::int64_t col = 0; col < bw; ++col)
        if (dark(row, col)) ++bands[row / 40];
    std::string hist;
    for (const auto& [band, count] : bands) hist += fmt::format("{}{}: {}", hist.empty() ? "" : ", ", band, count);
    std::fputs(fmt::format("DEBUG {}x{} rows {{{}}} region y {}..{} x {}..{}\n", bw, bh, hist, pixel_index(h - y1),
                           pixel_index(h - y0), pixel_index(x0), pixel_index(x1))
                   .c_str(),
               stderr);
  }
  std::uint64_t count = 0;
  for (std::int64_t row = r0; row < r1; ++row)
    for (std::int64_t col = c0; col < c1; ++col)
      if (dark(row, col)) ++count;
  return count;
}

std::string debug_text(const Expected<FormReadback>& readback) {
  if (!readback) return "Err(" + debug_quoted(readback.error()) + ")";
  const std::string name = readback->full_name ? "Some(" + debug_quoted(*readback->full_name) + ")" : "None";
  const std::string checked = readback->checked ? fmt::format("Some({})", *readback->checked) : "None";
  return fmt::format("Ok(FormReadback {{ full_name: {}, checked: {} }})", name, checked);
}

Expected<FormReadback> SelftestFieldsJob::operator()(Engine& engine) const {
  auto doc = engine_load_bytes(engine.pdfium, bytes, std::nullopt);
  if (!doc) return unexpected(doc.error());
  const OpenDoc& d = **doc;
  auto page = take_page(d, 2);
  if (!page) return unexpected(page.error());
  // Declared after doc, so the page is closed before the document is released.
  PageCloser closer{engine.pdfium, *page};
  FormReadback out;
  // The visitor goes on to the last field, so a later match overwrites an earlier one. A member
  // stays empty when no field matched.
  each_form_field(d, *page, [&](int, int type, FPDF_ANNOTATION annot) {
    if (type == fpdf::kFieldCheckBox) {
      out.checked = check_box_on(d, annot);
    } else if (type == fpdf::kFieldTextField && field_name(d, annot) == "full_name") {
      out.full_name = text_field_value(d, annot);
    }
    return true;
  });
  return out;
}

Expected<EditOutcome> SelftestFillJob::operator()(Engine& engine) const {
  auto made = engine_change_with_snapshot(
      engine, doc_id, [](OpenDoc& doc) { return fill_report_form(doc); },
      [](const Expected<Done>& filled) { return filled.has_value(); });
  // An error here means there is no snapshot to hand back. A fill that failed after the snapshot
  // is still returned as a value, with the earlier bytes and the reason, so the caller can compare
  // the document with them.
  if (!made) return unexpected(made.error());
  if (!made->outcome) return EditOutcome{std::move(made->before), made->outcome.error()};
  return EditOutcome{std::move(made->before), std::nullopt};
}

}  // namespace norvane
