// The PDF thread's side of the markup changes: the open document's bytes are read with
// QPDF, one page's annotations are changed, the document is written and loaded in place
// of the old one, and the markups of the edited document come back with the change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "base/expected.h"
#include "modes/annotate/annotate_state.h"
#include "modes/annotate/markup.h"
#include "pdf/doc_calls.h"
#include "pdf/engine.h"
#include "pdf/unique_task.h"

namespace norvane {

// What a markup change answers: the change with the page list read again, the markups
// of the edited document, and where added markups went in their page's list.
struct MarkupAnswer {
  ChangeAnswer change;
  MarkupCache markups;
  std::vector<std::uint64_t> positions;
};

// One edit of the loaded document; answers the positions of the markups it added.
using MarkupEdit = UniqueTask<Expected<std::vector<std::uint64_t>>(QPDF&)>;

// Adds the markups to the page in order, each dated, named and signed with the author
// (none when empty).
MarkupEdit add_markups_edit(std::uint64_t page, std::vector<Markup> markups, std::string author);

// Writes the markup over the annotation at its index ("That markup is gone." when
// there is none).
MarkupEdit replace_markup_edit(std::uint64_t page, Markup markup, bool rebuild_appearance);

// Gives the note at the index this text: its /Contents and /M change, and nothing of its
// look (its rectangle, colour and appearance stay as they were, as does its place in the
// page's list, written there or as an object of its own).
MarkupEdit note_text_edit(std::uint64_t page, std::uint64_t index, std::string text);

// Removes the annotation at the index, its popup and any popup whose parent it is.
MarkupEdit delete_markup_edit(std::uint64_t page, std::uint64_t index);

// On the PDF thread: makes the edit on the document with this id and loads the result
// in its place (`changed`, `old_count`: as change_answer takes them). A failure leaves
// the document as it was.
Expected<MarkupAnswer> markup_change_job(Engine& engine, std::uint64_t id, MarkupEdit edit, const ChangedPages& changed,
                                         std::size_t old_count);

// On the PDF thread: the markups of the document with this id; empty when it can't be read.
MarkupCache markups_read_job(Engine& engine, std::uint64_t id);

}  // namespace norvane
