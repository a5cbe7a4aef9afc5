// Fill & Sign's list of a document's form fields: read once per edit version on the
// PDF thread and kept in the document's state, and the field under a page point.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/text.h"
#include "modes/fill/fill_state.h"
#include "pdf/doc_file.h"
#include "pdf/worker.h"
#include "ui/gui.h"

namespace norvane {

struct AppShared;
struct Doc;

// What the form filling reads and changes of one open document.
struct FillDocRef {
  PdfWorker& worker;
  DocFile& file;
  FillState& fill;
  std::optional<StatusLine>& status;
  Gui* gui = nullptr;  // for the textures of placed pictures; none in the self-test
  // The window's document, when there is one: its changes then run as document tasks.
  AppShared* shared = nullptr;
  Doc* owner = nullptr;
};

// The document's fields in reading order: the cached list while it belongs to the
// current edit version, else read again (blocking) and cached. A document the PDF
// thread cannot read gives an empty list.
FormFieldsRef fill_form_fields(FillDocRef doc);

// The field under the page point (PDF coordinates): of the fields on that page other
// than push buttons whose rectangle holds it (edges included), the one with the
// smallest area, the earlier of equal ones; none when there is none.
const FormField* fill_field_at(std::span<const FormField> fields, std::uint64_t page, float x, float y);

// The first field with exactly this page and annotation index, or none.
const FormField* fill_field_of(std::span<const FormField> fields, WidgetRef widget);

}  // namespace norvane
