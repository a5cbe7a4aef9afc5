/*
 * Carries out the page changes: move, delete, insert blank, rotate and insert from files. Each one
 * brings its request into range on the window's side, answers `done` at once when there is nothing
 * to do, asks refuse_task, and then starts a doc_task whose job runs on the PDF thread. When the
 * answer returns, the change is taken into the document as an undo step, the selection is put in
 * place and `done` is told. Indices and counts needed afterwards are worked out beforehand and
 * captured by value, because the page list is different by then.
 */
#include "modes/pages/page_ops.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app_state.h"
#include "documents/doc_changes.h"
#include "documents/task_refusal.h"
#include "modes/pages/page_rules.h"
#include "pdf/doc_calls.h"
#include "pdf/page_change_jobs.h"
#include "pdf/page_jobs.h"

namespace norvane {

namespace {

std::string busy_text(const std::string& label) { return label + "…"; }

// Runs the page job on the PDF thread and reads the page list again there. On the
// window's side the change becomes the undo step with the label, and `after` (the
// selection it leaves, answering the outcome) runs before `done` gets the outcome. A
// change that moves the selection (`moves_selection`) keeps on its undo step where the
// person was before it.
template <class T, class Job, class After>
void change_task(AppShared& app, Doc& doc, std::string label, Job job, After after, TaskDone<T> done,
                 bool moves_selection = true) {
  // The id and the old page count are read here, since the job gets the Engine and not the Doc.
  const std::uint64_t id = doc.file.id;
  const std::size_t old_count = doc.file.page_count();
  std::string busy = busy_text(label);
  doc_task<ChangeAnswer>(
      app, doc, std::move(busy),
      [id, old_count, job = std::move(job)](Engine& engine) -> Expected<ChangeAnswer> {
        Expected<ChangeReply> reply = job(engine);
        if (!reply) return unexpected(std::move(reply.error()));
        // A job can come back without an error and still carry a message; that counts as a
        // failure, so no undo step is made from it.
        if (reply->message) return unexpected(std::move(*reply->message));
        return change_answer(engine, id, std::move(reply->before), std::nullopt, old_count);
      },
      [label = std::move(label), after = std::move(after), done = std::move(done), moves_selection](
          AppShared& app, Doc& doc, Expected<ChangeAnswer> answer) mutable {
        // On failure neither take_change nor `after` runs, so the page list and selection stay as
        // they were.
        if (!answer) {
          if (done) done(app, doc, unexpected(std::move(answer.error())));
          return;
        }
        // The order matters here. The place is noted before the change alters the page list, it is
        // attached once take_change has made the undo step, and `after` may move the selection
        // only then. `done` comes last and so sees the finished state.
        PagePlace before = page_place_of(doc);
        take_change(doc.file, std::move(label), std::move(*answer), std::nullopt);
        if (moves_selection) keep_place_for_undo(doc, std::move(before));
        T outcome = after(doc);
        if (done) done(app, doc, std::move(outcome));
      });
}

// Replaces the selection with one unbroken run: first 4 and count 3 select pages 4, 5 and 6. The
// anchor and the current page go to `first`, even when the count is 0.
void select_range(Doc& doc, std::uint64_t first, std::uint64_t count) {
  PageSelection& sel = doc.pages.selection;
  sel.pages.clear();
  for (std::uint64_t i = 0; i < count; ++i) sel.pages.insert(first + i);
  sel.anchor = first;
  doc.view.current_page = first;
}

}  // namespace

// The page count is read at the moment of the call, so make a new one after a change rather than
// keeping an old one.
PagesSelRef pages_sel(Doc& doc) { return PagesSelRef{doc.pages, doc.view, doc.mode, doc.file.page_count()}; }

TaskDone<std::string> status_either() {
  return [](AppShared&, Doc& doc, Expected<std::string> outcome) {
    set_status(doc.status, outcome ? std::move(*outcome) : std::move(outcome.error()));
  };
}

void pages_move(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages, std::uint64_t gap, TaskDone<bool> done) {
  const std::uint64_t count = doc.file.page_count();
  // The steps below rely on the list being sorted and within the count: pages.front() is taken as
  // the lowest page moved.
  pages = pages_normalized(std::move(pages), count);
  gap = std::min(gap, count);
  const std::vector<std::uint64_t> order =
      pages.empty() ? std::vector<std::uint64_t>{} : reorder_pages(pages, gap, count);
  // An order in which each page keeps its index changes nothing, such as page 2 dropped at gap 2
  // or gap 3. It is answered with false, without an undo step.
  bool identity = true;
  for (std::uint64_t i = 0; i < order.size() && identity; ++i) identity = order[i] == i;
  if (pages.empty() || identity) {
    if (done) done(app, doc, false);
    return;
  }
  if (refuse_task(app, doc, done)) return;
  // The first moved page's new index: the pages that stay and lie before the gap.
  const auto before_gap =
      static_cast<std::uint64_t>(std::count_if(pages.begin(), pages.end(), [&](std::uint64_t p) { return p < gap; }));
  // Moving pages 1 and 2 of 6 to gap 5 gives 5 - 2 = 3: the new order is 0, 3, 4, 1, 2, 5, and the
  // moved pages start at index 3.
  const std::uint64_t dest = gap - before_gap;
  MovePagesJob job;
  job.pages.assign(pages.begin(), pages.end());
  job.dest = dest;
  job.doc_id = doc.file.id;
  // Pages below both the lowest moved page and the destination keep their index, so the change
  // starts at the smaller of the two: 1 in the example above, and also 1 when pages 4 and 5 go to
  // gap 1.
  const std::uint64_t first = std::min(pages.front(), dest), n = pages.size();
  change_task<bool>(
      app, doc, n == 1 ? "Move Page" : "Move Pages", std::move(job),
      [first, dest, n](Doc& doc) {
        doc.pages.first_changed = first;
        select_range(doc, dest, n);
        return true;
      },
      std::move(done));
}

void pages_delete(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages, TaskDone<std::string> done) {
  const std::uint64_t count = doc.file.page_count();
  pages = pages_normalized(std::move(pages), count);
  // Nothing to delete is a success with an empty text, not an error.
  if (pages.empty()) {
    if (done) done(app, doc, std::string());
    return;
  }
  // Comparing sizes is enough only because the normalized list has no repeated or out-of-range
  // page; otherwise this could refuse a valid request or let the last page go.
  if (pages.size() == count) {
    if (done) done(app, doc, unexpected(std::string("A PDF needs at least one page.")));
    return;
  }
  if (refuse_task(app, doc, done)) return;
  // Both values are read before `pages` is moved into the job.
  const std::uint64_t first = pages.front(), n = pages.size();
  change_task<std::string>(
      app, doc, n == 1 ? "Delete Page" : "Delete Pages", DeletePagesJob{std::move(pages), doc.file.id},
      [first, n](Doc& doc) {
        doc.pages.first_changed = first;
        const std::uint64_t now = doc.file.page_count();
        // The count is already the new one here. The page that slid into the first deleted place
        // is selected, or the last page when the end was cut off: deleting 8 and 9 of 10 leaves 8
        // pages and selects min(8, 7) = 7.
        pages_select_only(pages_sel(doc), std::min(first, now == 0 ? 0 : now - 1));
        return n == 1 ? std::string("Deleted 1 page.") : fmt::format("Deleted {} pages.", n);
      },
      std::move(done));
}

void pages_delete_selected(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages) {
  pages_delete(app, doc, std::move(pages), status_either());
}

void pages_insert_blank(AppShared& app, Doc& doc, std::uint64_t after, TaskDone<std::uint64_t> done) {
  const std::uint64_t count = doc.file.page_count();
  // A page past the end counts as the last one. In a document without pages p is 0, the block
  // below is skipped and the job keeps its own default size.
  const std::uint64_t p = std::min(after, count == 0 ? 0 : count - 1);
  InsertBlankPageJob job;
  job.doc_id = doc.file.id;
  if (p < count) {
    const PageInfo& info = doc.file.info.pages[p];
    // The size comes from the page's box as stored, and the turn is passed separately (a rotation
    // of 270 gives 3), so the blank page looks like its neighbour.
    job.width = info.x1 - info.x0;
    job.height = info.y1 - info.y0;
    job.quarter_turns = static_cast<std::uint32_t>(info.rotation / 90) % 4;
  }
  const std::uint64_t at = std::min(p + 1, count);
  job.index = at;
  if (refuse_task(app, doc, done)) return;
  change_task<std::uint64_t>(
      app, doc, "Insert Page", job,
      [at](Doc& doc) {
        doc.pages.first_changed = at;
        pages_select_only(pages_sel(doc), at);
        // Outside Pages mode the grid isn't what the person looks at, so the document view gets
        // the jump instead.
        if (doc.mode == Mode::Pages)
          doc.pages.scroll_to_page = at;
        else
          doc.view.pending_jump = PageJump{at, 0.0f};
        return at;
      },
      std::move(done));
}

void pages_rotate(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages, std::int32_t degrees,
                  TaskDone<Done> done) {
  const std::uint64_t count = doc.file.page_count();
  // Pages beyond the end are dropped without an error; if none remain, the request is a success
  // with no undo step.
  std::erase_if(pages, [&](std::uint64_t p) { return p >= count; });
  if (pages.empty()) {
    if (done) done(app, doc, Done{});
    return;
  }
  if (refuse_task(app, doc, done)) return;
  // Rounds toward minus infinity, so -90 gives -1 and -45 gives -1 as well, where integer division
  // would give 0.
  const auto turns = static_cast<std::int32_t>(std::floor(static_cast<double>(degrees) / 90.0));
  // The final false says that the selection doesn't move: page indices stay the same, so no place
  // is kept on the undo step.
  change_task<Done>(
      app, doc, degrees < 1 ? "Rotate Left" : "Rotate Right", RotatePagesJob{std::move(pages), turns, doc.file.id},
      [](Doc&) { return Done{}; }, std::move(done), false);
}

void pages_insert_files(AppShared& app, Doc& doc, std::vector<std::filesystem::path> paths, std::uint64_t gap,
                        TaskDone<std::string> done) {
  // A gap past the end appends. The capped value is used for the job, the selection and the
  // scrolling, so they agree.
  const std::uint64_t at = std::min(gap, doc.file.page_count());
  if (paths.empty()) {
    if (done) done(app, doc, std::string());
    return;
  }
  if (refuse_task(app, doc, done)) return;
  // What the window needs besides the change: the pages added and the files skipped.
  struct Inserted {
    ChangeAnswer change;
    InsertPagesReply::Added added;
  };
  const std::uint64_t id = doc.file.id;
  const std::size_t old_count = doc.file.page_count();
  // This doesn't go through change_task, whose answer has no room for what was added and skipped.
  // The same steps are repeated here and must be kept in line with it.
  doc_task<Inserted>(
      app, doc, busy_text("Insert Pages"),
      [id, old_count, job = insert_pages_job(std::move(paths), at, doc.file.id)](Engine& engine) -> Expected<Inserted> {
        auto reply = job(engine);
        if (!reply) return unexpected(std::move(reply.error()));
        // There are two ways to fail: no reply at all, or a reply whose outcome is Failed. Once
        // both are ruled out, std::get expects Added and would throw on anything else.
        if (auto* failed = std::get_if<InsertPagesReply::Failed>(&reply->outcome))
          return unexpected(std::move(failed->message));
        auto added = std::get<InsertPagesReply::Added>(std::move(reply->outcome));
        return Inserted{change_answer(engine, id, std::move(reply->before), std::nullopt, old_count), std::move(added)};
      },
      [at, done = std::move(done)](AppShared& app, Doc& doc, Expected<Inserted> answer) mutable {
        if (!answer) {
          if (done) done(app, doc, unexpected(std::move(answer.error())));
          return;
        }
        // The same order as in change_task: note the place, take the change, keep the place on its
        // undo step, then select.
        PagePlace before = page_place_of(doc);
        take_change(doc.file, "Insert Pages", std::move(answer->change), std::nullopt);
        keep_place_for_undo(doc, std::move(before));
        // Only answer->change has been moved from, so this reference stays valid to the end of the
        // callback.
        const InsertPagesReply::Added& added = answer->added;
        doc.pages.first_changed = at;
        // The new pages are taken as one run from the gap: 3 pages added at gap 2 select 2, 3 and
        // 4.
        select_range(doc, at, added.pages);
        doc.pages.scroll_to_page = at;
        std::string text;
        // When any file was left out or needs explaining, that text replaces the plain count of
        // added pages.
        if (!added.skipped.empty() || !added.explained.empty())
          text = insert_left_out_text(added.skipped, added.explained);
        else
          text = added.pages == 1 ? std::string("Added 1 page.") : fmt::format("Added {} pages.", added.pages);
        if (done) done(app, doc, std::move(text));
      });
}

}  // namespace norvane
