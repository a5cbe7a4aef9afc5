/*
 * Runs markup edits as document tasks and keeps the markups read from each file version. The
 * public change functions build an edit and pass it to markup_change, which refuses it when the
 * document is busy or queues it, then records the step and installs the markups that came back.
 * Readers go through doc_markups or doc_markups_now, which trust the cache only while
 * markups_revision equals the file's version. The state lives in doc.annotate and is changed in
 * task callbacks and calls that hold the Doc, while the jobs get ids and values.
 */
#include "modes/annotate/changes.h"

#include <memory>

#include "app/app_state.h"
#include "base/prefs_extra.h"
#include "documents/closing.h"
#include "modes/annotate/markup_jobs.h"
#include "modes/annotate/unicode_space.h"

namespace norvane {

namespace {

using Positions = std::vector<std::uint64_t>;

// One shared empty list, so callers get a non-null pointer they can dereference while nothing has
// been read.
const MarkupCacheRef& no_markups() {
  static const MarkupCacheRef empty = std::make_shared<const MarkupCache>();
  return empty;
}

// The markups become the cache of the document's current revision.
void take_markups(Doc& doc, MarkupCache markups) {
  // Stamps the cache with the version at this moment, so a change must be taken in first. The old
  // list is replaced, not altered, so a caller still holding it sees no change. Any pending read
  // is dropped because its answer is no longer needed.
  AnnotateState& state = doc.annotate;
  state.markups = std::make_shared<const MarkupCache>(std::move(markups));
  state.markups_revision = doc.file.version;
  state.markups_read.reset();
}

// Queues the edit of the page as one step with the label; `look` is drawn on the page
// while it runs.
void markup_change(AppShared& app, Doc& doc, std::uint64_t page, std::string label, MarkupEdit edit,
                   LandingMarkups look, TaskDone<Positions> done) {
  // A refusal calls `done` before this function returns, so callers must have their own state
  // settled before they start a change.
  if (refuse_busy_change(doc)) {
    if (done) done(app, doc, unexpected(busy_refusal_text(doc.tasks.front().busy)));
    return;
  }
  const std::uint64_t id = doc.file.id;
  // Counted before the edit runs. The job gets this and the id by value and doesn't reach into the
  // Doc from the PDF thread.
  const std::size_t old_count = doc.file.page_count();
  const ChangedPages changed = std::vector<std::uint64_t>{page};
  // Built before the label is moved into the callback below: "Add Text" shows as "Add Text…" while
  // the task runs.
  std::string busy = label + "…";
  doc_task<MarkupAnswer>(
      app, doc, std::move(busy),
      [id, edit = std::move(edit), changed, old_count](Engine& engine) mutable {
        return markup_change_job(engine, id, std::move(edit), changed, old_count);
      },
      [label = std::move(label), changed, done = std::move(done)](AppShared& app, Doc& doc,
                                                                  Expected<MarkupAnswer> answer) mutable {
        // Cleared on success and failure alike, so the temporary drawing doesn't outlast the task.
        doc.annotate.landing.reset();
        if (!answer) {
          if (done) done(app, doc, unexpected(std::move(answer.error())));
          return;
        }
        // This comes before take_markups, which stamps the cache with the file's version. In the
        // other order the new markups would carry the old version and be read again.
        take_change(doc.file, std::move(label), std::move(answer->change), changed);
        take_markups(doc, std::move(answer->markups));
        // The change was made here: what the mode holds open still stands.
        doc.annotate.synced_revision = doc.file.version;
        if (done) done(app, doc, std::move(answer->positions));
      });
  // If the task has already answered, the document is no longer busy and the callback has run.
  // Setting the look then would leave it on the page with no callback to clear it.
  if (doc_busy(doc) && !look.markups.empty()) doc.annotate.landing = std::move(look);
}

// The done of a change that adds nothing: only whether it was made.
TaskDone<Positions> without_positions(TaskDone<Done> done) {
  return [done = std::move(done)](AppShared& app, Doc& doc, Expected<Positions> answer) mutable {
    if (!done) return;
    if (answer)
      done(app, doc, Done{});
    else
      done(app, doc, unexpected(std::move(answer.error())));
  };
}

// Makes the change through `start(done)` and answers what its done got.
template <class T, class Start>
Expected<T> answer_now(Start start) {
  // The slot is shared with the callback because a queued task may answer after this function has
  // returned. In that case the caller gets the error below, yet the change goes on and its late
  // answer lands in the slot unread.
  auto got = std::make_shared<std::optional<Expected<T>>>();
  start(TaskDone<T>([got](AppShared&, Doc&, Expected<T> answer) { got->emplace(std::move(answer)); }));
  if (!*got) return unexpected(std::string("The change is still running."));
  return std::move(**got);
}

}  // namespace

void markups_add(AppShared& app, Doc& doc, std::uint64_t page, std::vector<Markup> markups, std::string label,
                 TaskDone<Positions> done) {
  if (markups.empty()) {
    if (done) done(app, doc, Positions{});
    return;
  }
  std::string author = trim_unicode_space(extra_text(app.prefs, "author").value_or(""));
  // Copies the markups for the temporary drawing before the originals are moved into the edit.
  LandingMarkups look{page, markups, false};
  markup_change(app, doc, page, std::move(label), add_markups_edit(page, std::move(markups), std::move(author)),
                std::move(look), std::move(done));
}

void markup_replace(AppShared& app, Doc& doc, std::uint64_t page, Markup markup, bool rebuild_appearance,
                    std::string label, TaskDone<Done> done) {
  LandingMarkups look{page, {markup}, doc.annotate.selected.has_value()};
  markup_change(app, doc, page, std::move(label), replace_markup_edit(page, std::move(markup), rebuild_appearance),
                std::move(look), without_positions(std::move(done)));
}

void note_set_text(AppShared& app, Doc& doc, std::uint64_t page, Markup note, std::string label, TaskDone<Done> done) {
  // The page shows the note as it is while the change runs: its look stays.
  markup_change(app, doc, page, std::move(label), note_text_edit(page, note.index, std::move(note.contents)),
                LandingMarkups{}, without_positions(std::move(done)));
}

void markup_delete(AppShared& app, Doc& doc, std::uint64_t page, std::uint64_t index, TaskDone<Done> done) {
  // The fallback for the label when the cache has no such markup or is still being read: the step
  // is then "Delete Markup".
  std::string kind = "Markup";
  if (std::optional<Markup> cached = markup_get(app, doc, page, index)) kind = markup_kind_name(*cached);
  // Clears the selection before the caller's `done` runs, and only on success, so a failed delete
  // leaves the markup selected.
  TaskDone<Done> deselect = [done = std::move(done)](AppShared& app, Doc& doc, Expected<Done> deleted) mutable {
    if (deleted) doc.annotate.selected.reset();
    if (done) done(app, doc, std::move(deleted));
  };
  markup_change(app, doc, page, "Delete " + kind, delete_markup_edit(page, index), LandingMarkups{},
                without_positions(std::move(deselect)));
}

void markup_set_colour(AppShared& app, Doc& doc, std::uint64_t page, const Markup& markup, std::size_t palette_index) {
  // Works on a copy, so the caller's markup keeps its colour if the change fails. The appearance
  // is rebuilt because the colour is part of what it draws.
  Markup changed = markup_clone(markup);
  changed.colour = MarkupPalette::colour(palette_index);
  markup_replace(app, doc, page, std::move(changed), true, "Change Colour", notice_failure());
}

Expected<Positions> markups_add_now(AppShared& app, Doc& doc, std::uint64_t page, std::vector<Markup> markups,
                                    std::string label) {
  // Capturing by reference works because answer_now calls this lambda before it returns, while the
  // arguments still exist.
  return answer_now<Positions>([&](TaskDone<Positions> done) {
    markups_add(app, doc, page, std::move(markups), std::move(label), std::move(done));
  });
}

Expected<Done> markup_replace_now(AppShared& app, Doc& doc, std::uint64_t page, Markup markup, bool rebuild_appearance,
                                  std::string label) {
  return answer_now<Done>([&](TaskDone<Done> done) {
    markup_replace(app, doc, page, std::move(markup), rebuild_appearance, std::move(label), std::move(done));
  });
}

Expected<Done> markup_delete_now(AppShared& app, Doc& doc, std::uint64_t page, std::uint64_t index) {
  return answer_now<Done>([&](TaskDone<Done> done) { markup_delete(app, doc, page, index, std::move(done)); });
}

// Meant to be called repeatedly: the first call for a version queues a read, later calls poll it,
// and the one that finds the answer installs it. It waits only when app.tasks_wait is set.
MarkupCacheRef doc_markups(AppShared& app, Doc& doc) {
  if (app.tasks_wait) return doc_markups_now(app, doc);
  AnnotateState& state = doc.annotate;
  const std::uint64_t version = doc.file.version;
  if (state.markups && state.markups_revision == version) return state.markups;
  // A pending read counts only if it was started for the current version; one for an older version
  // is replaced further down.
  if (state.markups_read && state.markups_reading == version) {
    std::optional<MarkupCache> got;
    if (state.markups_read->try_recv(got) == Poll::Empty) return no_markups();
    // An answer without a value is stored as an empty list, so a failed read is not repeated until
    // the version changes.
    take_markups(doc, got ? std::move(*got) : MarkupCache{});
    return state.markups;
  }
  if (!app.worker || doc_busy(doc)) return no_markups();
  const std::uint64_t id = doc.file.id;
  state.markups_read = std::make_shared<Receiver<MarkupCache>>(
      worker_submit_async(*app.worker, [id](Engine& engine) { return markups_read_job(engine, id); }));
  state.markups_reading = version;
  return no_markups();
}

MarkupCacheRef doc_markups_now(AppShared& app, Doc& doc) {
  AnnotateState& state = doc.annotate;
  if (state.markups && state.markups_revision == doc.file.version) return state.markups;
  // A change still queued is taken in first: the read must see the revision it names.
  doc_tasks_finish(app, doc);
  // Finishing the queue may have run a markup change that brought its own list, which saves a
  // second read.
  if (state.markups && state.markups_revision == doc.file.version) return state.markups;
  MarkupCache read;
  // Without a worker, or when its thread has stopped, the list stays empty and is still cached for
  // this version.
  if (app.worker) {
    const std::uint64_t id = doc.file.id;
    try {
      read = worker_call_sync(*app.worker, [id](Engine& engine) { return markups_read_job(engine, id); });
    } catch (const PdfThreadStopped&) {}
  }
  take_markups(doc, std::move(read));
  return state.markups;
}

bool markups_ready(AppShared& app, Doc& doc) {
  (void)doc_markups(app, doc);
  // Tests the cache itself, not the returned list, because an empty list can mean either a page
  // set without markups or a read still under way.
  return doc.annotate.markups && doc.annotate.markups_revision == doc.file.version;
}

std::optional<Markup> markup_get(AppShared& app, Doc& doc, std::uint64_t page, std::uint64_t index) {
  // Holding the reference keeps the list alive during the copy. While the read is pending the list
  // is empty, so the answer is nothing, just as for an index that is gone.
  const MarkupCacheRef cache = doc_markups(app, doc);
  if (page >= cache->size() || index >= (*cache)[page].size()) return std::nullopt;
  return markup_clone((*cache)[page][index]);
}

void annotate_sync_revision(Doc& doc) {
  AnnotateState& state = doc.annotate;
  // markup_change sets synced_revision itself, so its own edits stop here. After any other change
  // the stored page and index pairs may point at different annotations, so they are dropped.
  if (state.synced_revision == doc.file.version) return;
  state.synced_revision = doc.file.version;
  state.selected.reset();
  state.note.reset();
  // A box for new text survives because it refers to no existing annotation.
  if (state.text_box && state.text_box->index != NEW_MARKUP) state.text_box.reset();
  state.gesture.reset();
  state.landing.reset();
}

}  // namespace norvane
