// White-out and redaction. White-out paints a white box into the page content and
// leaves what is under it in the file. Redaction collects boxes ("marks", drawn or
// taken from the search's matches) and applies them in one batch that removes what is
// under them for good. A mark belongs to the page it was drawn on: each mark keeps its
// page's stamp, and a mark whose page no longer stands at its index (pages inserted,
// moved or deleted, or such a change undone) is dropped before anything is drawn or
// applied, so that a redaction never lands on another page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/expected.h"
#include "base/text.h"
#include "modes/edit/edit_state.h"
#include "pdf/doc.h"
#include "pdf/doc_file.h"

namespace norvane {

class PdfWorker;
struct AppShared;
struct Doc;
struct SearchState;

// "No areas marked", "1 area marked", "{} areas marked".
std::string edit_marked_count_text(std::size_t count);

// The batch of the marks: one "redact" per marked page, pages ascending, each page's
// boxes in the order they were marked.
nlohmann::json redaction_batch(std::span<const RedactionMark> marks);

// The sentence for a batch's "redacted" counters and the words counted under the boxes:
// "Removed 3 words, 1 image and 2 drawings." or
// "Nothing was under the boxes; they’re painted black."
std::string redaction_sentence(const nlohmann::json& redacted, std::uint64_t words);

// Drops the marks whose page is not the one they were made on any more, with a status
// line saying so; answers how many went. Checks once per edit version. `wait`: the pages'
// stamps are waited for (outside the window); else they are asked of the PDF thread and
// taken in by a later call (the window calls it every frame).
std::size_t redaction_marks_check(PdfWorker& worker, DocFile& file, EditState& edit, std::optional<StatusLine>& status,
                                  bool wait = true);
// Whether every mark's stamp is in and the marks were checked at the current version.
bool redaction_marks_settled(const DocFile& file, const EditState& edit);

// Appends marks on the pages of the current version. Without `wait` they are drawn at
// once and their stamps come later (a page that gives none drops its marks then).
void redaction_marks_add(PdfWorker& worker, DocFile& file, EditState& edit, std::optional<StatusLine>& status,
                         std::span<const std::pair<std::uint64_t, PageBox>> boxes, bool wait = true);

// Paints a white box; the error text when the batch failed.
std::optional<std::string> edit_whiteout(AppShared& app, Doc& doc, std::uint64_t page, const PageBox& box);

// Marks every match of the document's search (each match's line boxes grown by one
// point); the number of marks added.
std::size_t edit_mark_matches(AppShared& app, Doc& doc);

// Applies the marks as one "Redact" step; the sentence (also the status line), or the
// failure's text. In the window, while a marked page's text or stamp is still read,
// nothing is applied yet (an empty sentence): the redaction waits
// (EditState::redact_waiting) and edit_redaction_poll carries it out once they are in.
Expected<std::string> edit_apply_redactions(AppShared& app, Doc& doc);
// Carries out a redaction that waited for its pages' text and stamps, once they are in;
// called every frame for every document, whatever its mode.
void edit_redaction_poll(AppShared& app, Doc& doc);

}  // namespace norvane
