// Fill & Sign's list of a document's form fields: read once per edit version on the
// PDF thread and kept in the document's state, and the field under a page point; and
// the way Fill & Sign's work reaches the PDF thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/text.h"
#include "documents/doc_tasks.h"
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
  // The document of the window these belong to: its work runs as document tasks. None
  // for a lone file (the tests): the work is then waited for.
  AppShared* shared = nullptr;
  Doc* owner = nullptr;
};

// What the form filling works on for a document of the window (its PDF thread must be
// running).
FillDocRef fill_doc_ref(AppShared& shared, Doc& doc);

// What Fill & Sign does with an answer of the PDF thread, handed the document's state.
template <class T>
using FillDone = UniqueTask<void(FillDocRef, Expected<T>)>;

// Runs `work` (Expected<T>(Engine&)) on the PDF thread and hands its answer to `then`:
// as a document task of the owning document (busy meanwhile), or at once for a lone
// file.
template <class T, class Work>
void fill_task(FillDocRef doc, std::string busy, Work work, FillDone<T> then) {
  if (doc.shared && doc.owner) {
    doc_task<T>(*doc.shared, *doc.owner, std::move(busy), std::move(work),
                [then = std::move(then)](AppShared& shared, Doc& owner, Expected<T> answer) mutable {
                  then(fill_doc_ref(shared, owner), std::move(answer));
                });
    return;
  }
  std::optional<Expected<T>> answer;
  try {
    answer.emplace(worker_call_sync(doc.worker, std::move(work)));
  } catch (const PdfThreadStopped&) {
    answer.emplace(unexpected(std::string(kPdfThreadStoppedText)));
  }
  then(doc, std::move(*answer));
}

// The document's fields in reading order, as last read: the cached list, which
// belongs to the current edit version unless a read is on its way (started here when
// none is, except while a field, the text box or a placed item is being edited in the
// window). Empty before the first read. For what is drawn each frame.
FormFieldsRef fill_form_fields(FillDocRef doc);

// Hands the fields of the current edit version to `then`: the cached list at once, or
// the list once it is read (a document the PDF thread cannot read gives an empty list).
void fill_with_fields(FillDocRef doc, UniqueTask<void(FillDocRef, FormFieldsRef)> then);

// The field under the page point (PDF coordinates): of the fields on that page other
// than push buttons whose rectangle holds it (edges included), the one with the
// smallest area, the earlier of equal ones; none when there is none.
const FormField* fill_field_at(std::span<const FormField> fields, std::uint64_t page, float x, float y);

// The first field with exactly this page and annotation index, or none.
const FormField* fill_field_of(std::span<const FormField> fields, WidgetRef widget);

}  // namespace norvane
