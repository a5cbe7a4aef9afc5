#include "documents/doc_changes.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "base/text.h"
#include "pdf/doc_calls.h"
#include "pdf/edit_bridge.h"
#include "pdf/page_survey.h"

namespace norvane {

namespace {

std::string busy_text(const std::string& label) { return label + "…"; }

}  // namespace

void doc_apply_ops(AppShared& app, Doc& doc, std::string label, nlohmann::json ops, TaskDone<nlohmann::json> done) {
  const std::uint64_t id = doc.file.id;
  ChangedPages changed = batch_pages(ops);
  const std::size_t old_count = doc.file.page_count();
  std::string busy = busy_text(label);
  doc_task<BatchChange>(
      app, doc, std::move(busy),
      [id, ops = std::move(ops), changed, old_count](Engine& engine) mutable {
        return apply_change_job(engine, id, std::move(ops), changed, old_count);
      },
      [label = std::move(label), changed, done = std::move(done)](AppShared& app, Doc& doc,
                                                                  Expected<BatchChange> answer) mutable {
        if (!answer) {
          if (done) done(app, doc, unexpected(std::move(answer.error())));
          return;
        }
        take_change(doc.file, std::move(label), std::move(answer->change), changed);
        if (done) done(app, doc, std::move(answer->reply));
      });
}

void doc_replace_bytes(AppShared& app, Doc& doc, std::string label, std::vector<std::uint8_t> bytes,
                       ChangedPages changed, TaskDone<Done> done) {
  const std::uint64_t id = doc.file.id;
  const std::size_t old_count = doc.file.page_count();
  std::string busy = busy_text(label);
  doc_task<ChangeAnswer>(
      app, doc, std::move(busy),
      [id, bytes = std::move(bytes), changed, old_count](Engine& engine) mutable {
        return replace_change_job(engine, id, std::move(bytes), changed, old_count);
      },
      [label = std::move(label), changed, done = std::move(done)](AppShared& app, Doc& doc,
                                                                  Expected<ChangeAnswer> answer) mutable {
        if (!answer) {
          if (done) done(app, doc, unexpected(std::move(answer.error())));
          return;
        }
        take_change(doc.file, std::move(label), std::move(*answer), changed);
        if (done) done(app, doc, Done{});
      });
}

namespace {

// After a step that took pages away (an undone insert, a redone delete), the current
// page and the Pages grid's selection name only pages the document still has.
void keep_to_the_pages(Doc& doc) {
  const std::uint64_t count = doc.file.page_count();
  if (count == 0) {
    doc.view.current_page = 0;
    doc.pages.selection = {};
    return;
  }
  doc.view.current_page = std::min(doc.view.current_page, count - 1);
  PageSelection& sel = doc.pages.selection;
  sel.pages.erase(sel.pages.lower_bound(count), sel.pages.end());
  if (sel.anchor && *sel.anchor >= count)
    sel.anchor = sel.pages.empty() ? std::nullopt : std::optional(*sel.pages.begin());
}

// Puts the current page and the selection where the place says; the page grid, or in
// the other modes the page view, brings the current page into view.
void go_to_place(Doc& doc, const PagePlace& place) {
  const bool moved = doc.view.current_page != place.current;
  doc.pages.selection.pages = place.selected;
  doc.pages.selection.anchor = place.anchor;
  doc.view.current_page = place.current;
  if (doc.mode == Mode::Pages)
    doc.pages.scroll_to_page = place.current;
  else if (moved)
    doc.view.pending_jump = PageJump{place.current, 0.0f};
}

}  // namespace

PagePlace page_place_of(const Doc& doc) {
  return PagePlace{doc.view.current_page, doc.pages.selection.pages, doc.pages.selection.anchor};
}

void keep_place_for_undo(Doc& doc, PagePlace before) {
  if (!doc.file.undo.empty()) doc.file.undo.back().place = std::move(before);
}

void doc_undo_redo(AppShared& app, Doc& doc, bool redo, TaskDone<bool> done) {
  std::vector<UndoEntry>& from = redo ? doc.file.redo : doc.file.undo;
  if (from.empty()) {
    if (done) done(app, doc, false);
    return;
  }
  // The step leaves its stack now and comes back when the swap fails.
  UndoEntry entry = std::move(from.back());
  from.pop_back();
  const std::uint64_t id = doc.file.id;
  const std::size_t old_count = doc.file.page_count();
  std::string busy = redo ? "Redo…" : "Undo…";
  auto snapshot = entry.snapshot;
  const ChangedPages changed = entry.pages;
  doc_task<ChangeAnswer>(
      app, doc, std::move(busy),
      [id, snapshot, changed, old_count](Engine& engine) {
        // The document keeps its own copy; the snapshot stays shared.
        return replace_change_job(engine, id, snapshot->bytes, changed, old_count);
      },
      [redo, entry = std::move(entry), done = std::move(done)](AppShared& app, Doc& doc,
                                                               Expected<ChangeAnswer> answer) mutable {
        std::vector<UndoEntry>& from = redo ? doc.file.redo : doc.file.undo;
        std::vector<UndoEntry>& to = redo ? doc.file.undo : doc.file.redo;
        if (!answer) {
          // The document is as it was, so the step still applies: it goes back.
          from.push_back(std::move(entry));
          if (done) done(app, doc, unexpected(std::move(answer.error())));
          return;
        }
        auto previous = std::make_shared<const DocSnapshot>(DocSnapshot{std::move(answer->previous)});
        const ChangedPages pages = entry.pages;
        set_status(doc.status, search_trim(fmt::format("{} {}", redo ? "Redo" : "Undo", entry.label)));
        to.push_back(UndoEntry{std::move(entry.label), std::move(previous), entry.pages});
        // A step that keeps a place swaps it with where the person is now, which the
        // step on the other stack gives back in turn.
        if (entry.place) to.back().place = page_place_of(doc);
        take_refresh(doc.file, pages, std::move(answer->info));
        if (entry.place) go_to_place(doc, *entry.place);
        keep_to_the_pages(doc);
        if (done) done(app, doc, true);
      });
}

}  // namespace norvane
