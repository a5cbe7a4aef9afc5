// Markup changes as undoable edits. Every change takes the document's bytes from the
// PDF thread, changes the page's annotations with QPDF, writes the document and swaps
// the new bytes in as one undo step; the markups are then read back from the edited
// document into the per-revision cache. The calls block until the PDF thread answers:
// make them from the window thread only for one markup change at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "modes/annotate/annotate_state.h"
#include "modes/annotate/markup.h"

namespace norvane {

struct AppShared;
struct Doc;

// The title of the notice that shows a failed markup change.
inline constexpr const char* kMarkupChangeFailed = "The markup couldn’t be changed";

// Adds the markups to the page in order as one step with the label; answers each new
// markup's position in the page's annotation list. An empty list changes nothing.
Expected<std::vector<std::uint64_t>> markups_add(AppShared& app, Doc& doc, std::uint64_t page,
                                                 const std::vector<Markup>& markups, const std::string& label);

// Writes the markup over the annotation at its index. An index that is gone answers
// "That markup is gone." and records nothing.
Expected<Done> markup_replace(AppShared& app, Doc& doc, std::uint64_t page, const Markup& markup,
                              bool rebuild_appearance, const std::string& label);

// Removes the markup, its popup and any popup whose parent it is, as one step labelled
// "Delete {kind}".
Expected<Done> markup_delete(AppShared& app, Doc& doc, std::uint64_t page, std::uint64_t index);

// Recolours the markup with a palette entry ("Change Colour"); a failure is shown in
// the error notice.
void markup_set_colour(AppShared& app, Doc& doc, std::uint64_t page, const Markup& markup, std::size_t palette_index);

// The markups of the document's current revision, read once per revision; empty when
// the document can't be read.
MarkupCacheRef doc_markups(AppShared& app, Doc& doc);

// A copy of one cached markup, or nothing.
std::optional<Markup> markup_get(AppShared& app, Doc& doc, std::uint64_t page, std::uint64_t index);

// Drops the transient state of Annotate mode when the document changed under it.
void annotate_sync_revision(Doc& doc);

}  // namespace norvane
