/*
 * Turns the widgets of an open document into FormField records. ReadFormJob finds the document and
 * has read_form walk its pages, whose annotations go one by one to widget_form_field;
 * FillFieldsJob runs the same job and keeps only the fields. PDFium's answers come first, and the
 * widget's own /AS, /AP and /DA entries correct or complete them. The filling code calls
 * widget_form_field too, before and after a fill, so what is read here also decides whether a fill
 * counts as a change.
 */
#include "pdf/form_fields.h"
#include "pdf/content_guard.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "base/text.h"
#include "pdf/doc.h"
#include "text_utf8.h"

namespace norvane {

namespace {

// A text of the widget: empty for 2 bytes or less, trailing zero units dropped.
template <class Getter>
std::string widget_text(Getter&& get) {
  std::string text = read_utf16(std::forward<Getter>(get));
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// The pieces of the text between runs of Unicode white space.
std::vector<std::string> white_space_pieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char32_t c : core::decode_utf8_lossy(text)) {
    if (is_white_space(c)) {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      // A moved-from string holds an unspecified value, so the next piece needs this clear() to
      // start empty.
      piece.clear();
    } else {
      append_utf8(piece, c);
    }
  }
  // The last piece has no white space after it to end it, so it is added here.
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

// A decimal floating-point number, the whole piece (an optional sign first).
std::optional<float> parse_decimal(std::string_view s) {
  // std::from_chars takes a leading minus but no plus, so "+12" would fail without this.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  float v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A number followed by anything else is refused: "12pt" stops at the "p", short of the end.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A check box's or radio button's state as its widget shows it: off when /AS is Off,
// on when /AS names another state and the widget has its appearances; nothing when /AS
// is missing (or not a name), so that it decides nothing.
std::optional<bool> shown_state(const Pdfium& pdfium, FPDF_ANNOTATION annot) {
  constexpr int kObjectDictionary = 6, kObjectReference = 9;  // PDFium's object types
  if (pdfium.FPDFAnnot_GetValueType(annot, "AS") != fpdf::kObjectName) return std::nullopt;
  const std::string state = widget_text([&](void* buf, unsigned long len) {
    return pdfium.FPDFAnnot_GetStringValue(annot, "AS", static_cast<FPDF_WCHAR*>(buf), len);
  });
  // Off is settled before /AP is looked at, so a widget without appearances can still read as off.
  if (state == "Off") return false;
  const int appearances = pdfium.FPDFAnnot_GetValueType(annot, "AP");
  // /AP may stand in the widget itself or be a reference to an object elsewhere. Only its presence
  // is checked, not whether it has an appearance for this state.
  if (state.empty() || (appearances != kObjectDictionary && appearances != kObjectReference)) return std::nullopt;
  return true;
}

}  // namespace

// Any number without a case, a negative one included, becomes Other.
FormFieldKind form_field_kind(int pdfium_type) {
  switch (pdfium_type) {
    case fpdf::kFieldPushButton: return FormFieldKind::PushButton;
    case fpdf::kFieldCheckBox: return FormFieldKind::CheckBox;
    case fpdf::kFieldRadioButton: return FormFieldKind::RadioButton;
    case fpdf::kFieldComboBox: return FormFieldKind::ComboBox;
    case fpdf::kFieldListBox: return FormFieldKind::ListBox;
    case fpdf::kFieldTextField: return FormFieldKind::Text;
    case fpdf::kFieldSignature: return FormFieldKind::Signature;
    default: return FormFieldKind::Other;
  }
}

std::string_view form_field_kind_word(FormFieldKind kind) {
  switch (kind) {
    case FormFieldKind::Text: return "text";
    case FormFieldKind::CheckBox: return "checkbox";
    case FormFieldKind::RadioButton: return "radio";
    case FormFieldKind::ComboBox: return "combo";
    case FormFieldKind::ListBox: return "list";
    case FormFieldKind::PushButton: return "button";
    case FormFieldKind::Signature: return "signature";
    case FormFieldKind::Other: return "other";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new kind lacks its word.
  return "other";
}

float form_field_size_from_da(std::string_view da, float from_pdfium) {
  const std::vector<std::string> pieces = white_space_pieces(da);
  // Only a piece that is exactly "Tf" counts. "/Helv 12 Tf 0 g" splits into five pieces, and the
  // one before "Tf" gives 12; in "/Helv 12Tf" no piece matches, so PDFium's size stays.
  auto tf = std::find(pieces.begin(), pieces.end(), "Tf");
  if (tf == pieces.end()) return from_pdfium;
  // Without this, tf - 1 below would point before the first piece.
  if (tf == pieces.begin()) return 0;
  return parse_decimal(*(tf - 1)).value_or(0.0f);
}

std::optional<FormField> widget_form_field(const OpenDoc& doc, FPDF_ANNOTATION annot, std::uint64_t page,
                                           std::uint64_t index) {
  const Pdfium& pdfium = *doc.pdfium;
  FPDF_FORMHANDLE form = doc.form;
  if (pdfium.FPDFAnnot_GetSubtype(annot) != fpdf::kAnnotWidget) return std::nullopt;

  FormField f;
  f.page = page;
  f.annot = index;
  const int type = pdfium.FPDFAnnot_GetFormFieldType(form, annot);
  f.kind = form_field_kind(type);

  FS_RECTF r{0, 0, 0, 0};
  pdfium.FPDFAnnot_GetRect(annot, &r);  // a failure leaves zeros
  // Page space has y growing upwards, so the top is normally the larger number: top 700 and bottom
  // 680 give y0 = 680 and y1 = 700. Corners given the other way round come out the same.
  f.x0 = std::min(r.left, r.right);
  f.y0 = std::min(r.top, r.bottom);
  f.x1 = std::max(r.left, r.right);
  f.y1 = std::max(r.top, r.bottom);

  f.name = widget_text([&](void* buf, unsigned long len) {
    return pdfium.FPDFAnnot_GetFormFieldName(form, annot, static_cast<FPDF_WCHAR*>(buf), len);
  });
  f.value = widget_text([&](void* buf, unsigned long len) {
    return pdfium.FPDFAnnot_GetFormFieldValue(form, annot, static_cast<FPDF_WCHAR*>(buf), len);
  });
  // The bits are tested whatever the kind is. A flags word of 4097 (4096 + 1) gives a multiline,
  // read-only field.
  const int flags = pdfium.FPDFAnnot_GetFormFieldFlags(form, annot);
  f.read_only = (flags & kFieldFlagReadOnly) != 0;
  f.multiline = (flags & kFieldFlagMultiline) != 0;
  f.password = (flags & kFieldFlagPassword) != 0;

  switch (f.kind) {
    case FormFieldKind::CheckBox:
    case FormFieldKind::RadioButton:
      // Three sources in falling rank: the widget's shown state, PDFium's answer when it says on,
      // then the field's value. The value is used for check boxes only, because the radio buttons
      // of a group share one value, which can't tell by itself which button is on.
      f.checked = pdfium.FPDFAnnot_IsChecked(form, annot) != 0;
      if (std::optional<bool> shown = shown_state(pdfium, annot)) {
        // Where PDFium's answer and the widget's own state disagree, the state wins.
        f.checked = *shown;
      } else if (!f.checked && type == fpdf::kFieldCheckBox) {
        // A check box whose appearance reads off may still carry an "on" value.
        f.checked = !f.value.empty() && f.value != "Off";
      }
      break;
    case FormFieldKind::ComboBox:
    case FormFieldKind::ListBox: {
      // A negative count becomes 0. Options past the limit are neither listed nor asked about, so
      // a selection among them leaves `selected` empty.
      const int count = std::clamp(pdfium.FPDFAnnot_GetOptionCount(form, annot), 0, kMaxFieldOptions);
      f.options.reserve(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        f.options.push_back(widget_text([&](void* buf, unsigned long len) {
          return pdfium.FPDFAnnot_GetOptionLabel(form, annot, i, static_cast<FPDF_WCHAR*>(buf), len);
        }));
        // The test is whether an index is held, not what it is, so a selected option 0 also ends
        // the search. With options 2 and 4 selected, 2 is kept.
        if (!f.selected && pdfium.FPDFAnnot_IsOptionSelected(form, annot, i))
          f.selected = static_cast<std::uint64_t>(i);
      }
      break;
    }
    default: break;
  }

  float size = 0;
  pdfium.FPDFAnnot_GetFontSize(form, annot, &size);  // a failure leaves 0
  // A size this small counts as not given, and the default appearance string is asked instead.
  // "/Helv 0 Tf" still gives 0, the automatic size.
  if (size <= 0.5f) {
    const std::string da = widget_text([&](void* buf, unsigned long len) {
      return pdfium.FPDFAnnot_GetStringValue(annot, "DA", static_cast<FPDF_WCHAR*>(buf), len);
    });
    size = form_field_size_from_da(da, size);
  }
  f.size = size;
  return f;
}

namespace {

// Reads the fields of the open document into `read`.
void read_form(const OpenDoc& d, FormRead& read) {
  // No form is no error: the record stays empty and the job succeeds.
  if (!d.form) return;
  const Pdfium& pdfium = *d.pdfium;
  const std::uint64_t pages = pdfium_page_count(pdfium, d.doc);
  std::vector<FormField>& fields = read.fields;
  // FPDF_LoadPage takes an int, so the walk ends where the cast below would no longer fit.
  for (std::uint64_t p = 0; p < pages && p <= static_cast<std::uint64_t>(INT_MAX); ++p) {
    // A page whose loading is heavy (its content is drawn only apart) is passed over: its
    // fields are not read. One only heavy to draw loads quickly, and its fields are.
    if (!engine_page_loads_lightly(d, p)) {
      // The page isn't loaded to find its widgets; their number comes from the content measure. A
      // heavy page without widgets isn't listed, so that no message speaks of fields it doesn't
      // have.
      if (engine_page_fits(d, p) && engine_page_widgets(d, p) > 0) read.passed_over.push_back(p);
      continue;
    }
    PageCloser page{pdfium, pdfium.FPDF_LoadPage(d.doc, static_cast<int>(p))};
    // Unlike a page passed over, this ends the walk; the fields read so far are kept and no error
    // is returned.
    if (!page.page) break;
    const int count = pdfium.FPDFPage_GetAnnotCount(page.page);
    // The index counts annotations of every subtype, since form_set_field_value hands it back to
    // FPDFPage_GetAnnot to find the widget again.
    for (int i = 0; i < count; ++i) {
      FPDF_ANNOTATION annot = pdfium.FPDFPage_GetAnnot(page.page, i);
      if (!annot) continue;
      if (auto f = widget_form_field(d, annot, p, static_cast<std::uint64_t>(i))) fields.push_back(std::move(*f));
      // Closed for non-widgets as well, and before `page` closes the page at the end of the turn.
      pdfium.FPDFPage_CloseAnnot(annot);
    }
  }
}

}  // namespace

Expected<std::vector<FormField>> FillFieldsJob::operator()(Engine& engine) const {
  Expected<FormRead> read = ReadFormJob{doc_id}(engine);
  if (!read) return unexpected(read.error());
  // The list of pages passed over is dropped here; a caller that has to report them runs
  // ReadFormJob.
  return std::move(read->fields);
}

Expected<FormRead> ReadFormJob::operator()(Engine& engine) const {
  auto doc = engine_doc(engine, doc_id);
  if (!doc) return unexpected(doc.error());
  FormRead read;
  read_form(**doc, read);
  return read;
}

std::optional<std::string> form_passed_over_text(const std::vector<std::uint64_t>& pages) {
  if (pages.empty()) return std::nullopt;
  if (pages.size() == 1)
    return fmt::format("The fields on page {} can’t be filled: the page is too large to load.", pages[0] + 1);
  std::string list;
  constexpr std::size_t kNamed = 5;
  for (std::size_t i = 0; i < pages.size() && i < kNamed; ++i) {
    // " and " comes before the last page only when all are named: pages 0, 1 and 2 give "1, 2 and
    // 3". With seven pages the loop stops after five, and the line below the loop completes "1, 2,
    // 3, 4, 5 and 2 more".
    if (i > 0) list += i + 1 == pages.size() ? " and " : ", ";
    list += std::to_string(pages[i] + 1);
  }
  if (pages.size() > kNamed) list += fmt::format(" and {} more", pages.size() - kNamed);
  return fmt::format("The fields on pages {} can’t be filled: the pages are too large to load.", list);
}

}  // namespace norvane
