// Filling one form widget of an open document through PDFium's form filling, so that
// PDFium writes the value and its appearance the way typing or clicking in the widget
// would, and the jobs that do it as an undoable change.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/expected.h"
#include "pdf/doc.h"
#include "pdf/engine.h"
#include "pdf/page_jobs.h"

namespace norvane {

// What to do to one widget: replace a text field's whole text, click a check box or
// radio button at its centre, or select an option of a combo or list box.
struct FieldInput {
  struct Text {
    std::string text;  // UTF-8; empty empties the field
  };
  struct Click {};
  struct Choice {
    std::uint32_t index = 0;
  };
  std::variant<Text, Click, Choice> value;

  static FieldInput text(std::string t) { return {Text{std::move(t)}}; }
  static FieldInput click() { return {Click{}}; }
  static FieldInput choice(std::uint32_t index) { return {Choice{index}}; }
};

// Whether a fill that PDFium carried out changed the widget (its value, on state or
// selected option).
enum class FieldChange { Changed, Unchanged };

// Fills the widget at the annotation index of the page. Fails with "This PDF has no
// form.", the page's load failure, "The field isn’t there any more." or "This field
// can’t be changed." (focus or option refused). No focus, annotation or page is left
// open, whatever the outcome.
Expected<FieldChange> form_set_field_value(OpenDoc& doc, std::uint64_t page, std::uint64_t annot, FieldInput input);

// A change made to an open document in place, with the bytes from before it.
template <class Outcome>
struct SnapshotChange {
  std::vector<std::uint8_t> before;
  Outcome outcome;
};

// Saves the bytes of the open document with this id, then runs `change` on it; unless
// `keep` says the outcome stands, the saved bytes are put back under the same id.
// Errors: "The document is closed.", the save's error, or a failed reload's error.
template <class Change, class Keep>
auto engine_change_with_snapshot(Engine& engine, std::uint64_t id, Change&& change, Keep&& keep)
    -> Expected<SnapshotChange<std::invoke_result_t<Change&, OpenDoc&>>> {
  auto doc = engine_doc(engine, id);
  if (!doc) return unexpected(doc.error());
  auto before = engine_save_bytes(**doc);
  if (!before) return unexpected(before.error());
  doc = engine_doc(engine, id);
  if (!doc) return unexpected(doc.error());
  engine_mark_changed(**doc);
  auto outcome = change(**doc);
  // What was read of the pages during the change (their measure, the bytes a drawing
  // process is given) is of the document before it.
  engine_mark_changed(**doc);
  if (!keep(outcome)) {
    if (auto restored = engine_restore_bytes(engine, id, *before); !restored) return unexpected(restored.error());
  }
  return SnapshotChange<std::invoke_result_t<Change&, OpenDoc&>>{std::move(*before), std::move(outcome)};
}

// The answer of a fill job: the document's bytes from just before the fill, and the
// outcome. Refused and Unchanged leave the document as those bytes were.
struct FieldFillReply {
  enum class Outcome { Done, Unchanged, Refused };
  std::vector<std::uint8_t> before;
  Outcome outcome = Outcome::Done;
  std::string message;  // why, when Refused
};

// One fill of the open document with this id, as a change: the bytes are saved first;
// a refused fill, or one that changed nothing, puts them back under the same id.
// Errors: "The document is closed.", the save's error, or a failed reload's error.
struct FillFieldJob {
  std::uint64_t doc_id = 0;
  std::uint64_t page = 0;
  std::uint64_t annot = 0;
  FieldInput input;
  Expected<FieldFillReply> operator()(Engine& engine);
};

inline FillFieldJob fill_text_job(std::string text, std::uint64_t page, std::uint64_t annot, std::uint64_t doc_id) {
  return {doc_id, page, annot, FieldInput::text(std::move(text))};
}
inline FillFieldJob fill_toggle_job(std::uint64_t page, std::uint64_t annot, std::uint64_t doc_id) {
  return {doc_id, page, annot, FieldInput::click()};
}
inline FillFieldJob fill_choice_job(std::uint64_t doc_id, std::uint64_t page, std::uint64_t annot,
                                    std::uint32_t index) {
  return {doc_id, page, annot, FieldInput::choice(index)};
}
inline FillFieldJob fill_named_field_job(FieldInput input, std::uint64_t page, std::uint64_t annot,
                                         std::uint64_t doc_id) {
  return {doc_id, page, annot, std::move(input)};
}

}  // namespace norvane
