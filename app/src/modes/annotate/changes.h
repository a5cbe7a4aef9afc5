// Markup changes as undoable edits. Each change runs on the PDF thread as a document
// task (modes/annotate/markup_jobs.h): the page's annotations are changed with QPDF and
// the written document takes the place of the old one. Once the answer is taken in on
// the window's side, the change is one undo step, the markups read from the edited
// document are the new revision's cache, and `done` gets the outcome. While the
// document is busy with other work a change is refused with its busy text. A failure
// changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/notice.h"
#include "base/expected.h"
#include "documents/doc_tasks.h"
#include "modes/annotate/annotate_state.h"
#include "modes/annotate/markup.h"

namespace norvane {

struct AppShared;
struct Doc;

// The title of the notice that shows a failed markup change.
inline constexpr const char* kMarkupChangeFailed = "The markup couldn’t be changed";
// What a press that must find the markup under it says while the markup is still being read.
inline constexpr const char* kMarkupsStillReading = "The markup is still being read. Try again in a moment.";

// Adds the markups to the page in order as one step with the label; `done` gets each
// new markup's position in the page's annotation list. An empty list changes nothing.
void markups_add(AppShared& app, Doc& doc, std::uint64_t page, std::vector<Markup> markups, std::string label,
                 TaskDone<std::vector<std::uint64_t>> done = {});

// Writes the markup over the annotation at its index. An index that is gone answers
// "That markup is gone." and records nothing.
void markup_replace(AppShared& app, Doc& doc, std::uint64_t page, Markup markup, bool rebuild_appearance,
                    std::string label, TaskDone<Done> done = {});

// Gives the note (its index and its new text) the text as one step with the label:
// nothing of its look changes.
void note_set_text(AppShared& app, Doc& doc, std::uint64_t page, Markup note, std::string label,
                   TaskDone<Done> done = {});

// Removes the markup, its popup and any popup whose parent it is, as one step labelled
// "Delete {kind}"; the selection is cleared when it is done.
void markup_delete(AppShared& app, Doc& doc, std::uint64_t page, std::uint64_t index, TaskDone<Done> done = {});

// Recolours the markup with a palette entry ("Change Colour"); a failure is shown in
// the error notice.
void markup_set_colour(AppShared& app, Doc& doc, std::uint64_t page, const Markup& markup, std::size_t palette_index);

// A done that shows a failed change in the error notice.
template <class T = Done>
TaskDone<T> notice_failure() {
  return [](AppShared& app, Doc&, Expected<T> done) {
    if (!done) show_error_notice(app, kMarkupChangeFailed, done.error());
  };
}

// The same changes for callers whose tasks answer at once (the self-test, tests): the
// answer `done` would get. Where tasks answer later, "The change is still running.".
Expected<std::vector<std::uint64_t>> markups_add_now(AppShared& app, Doc& doc, std::uint64_t page,
                                                     std::vector<Markup> markups, std::string label);
Expected<Done> markup_replace_now(AppShared& app, Doc& doc, std::uint64_t page, Markup markup, bool rebuild_appearance,
                                  std::string label);
Expected<Done> markup_delete_now(AppShared& app, Doc& doc, std::uint64_t page, std::uint64_t index);

// The markups of the document's current revision, read once per revision on the PDF
// thread. Where tasks answer later, the read is queued and the list is empty until its
// answer is taken in on a later call (never while the document is busy: the change it
// waits for brings its own markups); empty too when the document can't be read.
MarkupCacheRef doc_markups(AppShared& app, Doc& doc);

// The same, waiting for the read when the revision has not been read yet (automation).
MarkupCacheRef doc_markups_now(AppShared& app, Doc& doc);

// Whether the markups of the current revision are at hand; asks for them when not.
bool markups_ready(AppShared& app, Doc& doc);

// A copy of one cached markup, or nothing.
std::optional<Markup> markup_get(AppShared& app, Doc& doc, std::uint64_t page, std::uint64_t index);

// Drops the transient state of Annotate mode when the document changed under it.
void annotate_sync_revision(Doc& doc);

}  // namespace norvane
