// Reading a document's form fields on the PDF thread: one record per widget
// annotation, through PDFium's annotation and form-field calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "pdf/engine.h"

namespace norvane {

// The kind of a field, in this order: a kind below Other that is not PushButton gets a
// mark on the page, and a kind below PushButton counts as fillable.
enum class FormFieldKind : std::uint8_t {
  Text,
  CheckBox,
  RadioButton,
  ComboBox,
  ListBox,
  PushButton,
  Signature,
  Other
};

// The kind of PDFium's form-field type number (0 and 8 and above are Other).
FormFieldKind form_field_kind(int pdfium_type);

// The word the automation prints for the kind: "text", "checkbox", "radio", "combo",
// "list", "button", "signature", "other".
std::string_view form_field_kind_word(FormFieldKind kind);

// One widget annotation of the document, as it was at one edit version.
struct FormField {
  std::string name;                       // several widgets may share it
  std::string value;                      // check boxes and radio buttons: the export value or "Off"
  std::vector<std::string> options;       // combo and list boxes only, at most kMaxFieldOptions
  std::optional<std::uint64_t> selected;  // the first selected option
  std::uint64_t page = 0;                 // 0-based
  std::uint64_t annot = 0;                // index among all annotations of the page
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // PDF points, page space, normalised
  float size = 0;                         // text size in points; 0 for automatic or unknown
  bool checked = false;                   // check boxes and radio buttons
  bool multiline = false;
  bool read_only = false;
  bool password = false;
  FormFieldKind kind = FormFieldKind::Other;

  bool operator==(const FormField&) const = default;
};

// A choice field lists at most this many options.
inline constexpr int kMaxFieldOptions = 500;

// Field flag bits (PDF field flags word, bit 1 the lowest).
inline constexpr int kFieldFlagReadOnly = 1;
inline constexpr int kFieldFlagMultiline = 1 << 12;
inline constexpr int kFieldFlagPassword = 1 << 13;
inline constexpr int kFieldFlagRichText = 1 << 25;

// The text size a widget's default appearance string gives when PDFium gave none (0.5
// or less): the number before the first "Tf" (0 when it is no number or "Tf" comes
// first); `from_pdfium` itself when there is no "Tf".
float form_field_size_from_da(std::string_view da, float from_pdfium);

// Every widget of the open document with this id, in reading order (by page, then
// annotation index); an empty list for a document without a form; "The document is
// closed." for an id that is not open. A page that does not load ends the walk.
struct FillFieldsJob {
  std::uint64_t doc_id = 0;
  Expected<std::vector<FormField>> operator()(Engine& engine) const;
};
inline FillFieldsJob fill_fields_job(std::uint64_t doc_id) { return {doc_id}; }

// The form as Fill mode reads it: every widget as FillFieldsJob reads them, and the pages
// it passes over (their loading is heavy or unbounded) that hold widgets by the content
// measure, counted from 0.
struct FormRead {
  std::vector<FormField> fields;
  std::vector<std::uint64_t> passed_over;
};
struct ReadFormJob {
  std::uint64_t doc_id = 0;
  Expected<FormRead> operator()(Engine& engine) const;
};

// What Fill mode says of the pages whose fields are passed over: "The fields on page 4
// can’t be filled: the page is too large to load."; none when there are none.
std::optional<std::string> form_passed_over_text(const std::vector<std::uint64_t>& pages);

// The field of one annotation of a loaded page, or none when it is no widget (the
// form handle of `doc` must be set).
std::optional<FormField> widget_form_field(const OpenDoc& doc, FPDF_ANNOTATION annot, std::uint64_t page,
                                           std::uint64_t index);

}  // namespace norvane
