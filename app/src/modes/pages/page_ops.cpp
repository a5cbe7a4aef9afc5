#include "modes/pages/page_ops.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/app_state.h"
#include "modes/pages/page_rules.h"
#include "pdf/doc_calls.h"
#include "pdf/page_change_jobs.h"
#include "pdf/page_jobs.h"

namespace norvane {

namespace {

Expected<Done> worker_ready(AppShared& app) {
  if (!app.worker) return unexpected(std::string("The PDF thread isn’t running."));
  return Done{};
}

// A change job's reply: on success the undo step and the refresh; on failure the text.
Expected<Done> record_change(AppShared& app, Doc& doc, Expected<ChangeReply> reply, std::string label) {
  if (!reply) return unexpected(reply.error());
  if (reply->message) return unexpected(*reply->message);
  push_undo(doc.file, std::move(reply->before), std::move(label));
  worker_doc_info(*app.worker, doc.file);
  return Done{};
}

void select_range(Doc& doc, std::uint64_t first, std::uint64_t count) {
  PageSelection& sel = doc.pages.selection;
  sel.pages.clear();
  for (std::uint64_t i = 0; i < count; ++i) sel.pages.insert(first + i);
  sel.anchor = first;
  doc.view.current_page = first;
}

}  // namespace

PagesSelRef pages_sel(Doc& doc) { return PagesSelRef{doc.pages, doc.view, doc.mode, doc.file.page_count()}; }

Expected<bool> pages_move(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages, std::uint64_t gap) {
  const std::uint64_t count = doc.file.page_count();
  pages = pages_normalized(std::move(pages), count);
  gap = std::min(gap, count);
  if (pages.empty()) return false;
  const std::vector<std::uint64_t> order = reorder_pages(pages, gap, count);
  bool identity = true;
  for (std::uint64_t i = 0; i < order.size() && identity; ++i) identity = order[i] == i;
  if (identity) return false;
  if (auto ready = worker_ready(app); !ready) return unexpected(ready.error());
  // The first moved page's new index: the pages that stay and lie before the gap.
  const auto before_gap =
      static_cast<std::uint64_t>(std::count_if(pages.begin(), pages.end(), [&](std::uint64_t p) { return p < gap; }));
  const std::uint64_t dest = gap - before_gap;
  MovePagesJob job;
  job.pages.assign(pages.begin(), pages.end());
  job.dest = dest;
  job.doc_id = doc.file.id;
  auto done = record_change(app, doc, worker_call_sync(*app.worker, std::move(job)),
                            pages.size() == 1 ? "Move Page" : "Move Pages");
  if (!done) return unexpected(done.error());
  doc.pages.first_changed = std::min(pages.front(), dest);
  select_range(doc, dest, pages.size());
  return true;
}

Expected<std::string> pages_delete(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages) {
  const std::uint64_t count = doc.file.page_count();
  pages = pages_normalized(std::move(pages), count);
  if (pages.empty()) return std::string();
  if (pages.size() == count) return unexpected(std::string("A PDF needs at least one page."));
  if (auto ready = worker_ready(app); !ready) return unexpected(ready.error());
  const std::uint64_t first = pages.front(), n = pages.size();
  auto done = record_change(app, doc, worker_call_sync(*app.worker, DeletePagesJob{pages, doc.file.id}),
                            n == 1 ? "Delete Page" : "Delete Pages");
  if (!done) return unexpected(done.error());
  doc.pages.first_changed = first;
  const std::uint64_t now = doc.file.page_count();
  pages_select_only(pages_sel(doc), std::min(first, now == 0 ? 0 : now - 1));
  return n == 1 ? std::string("Deleted 1 page.") : fmt::format("Deleted {} pages.", n);
}

void pages_delete_selected(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages) {
  auto outcome = pages_delete(app, doc, std::move(pages));
  set_status(doc.status, outcome ? *outcome : outcome.error());
}

Expected<std::uint64_t> pages_insert_blank(AppShared& app, Doc& doc, std::uint64_t after) {
  const std::uint64_t count = doc.file.page_count();
  const std::uint64_t p = std::min(after, count == 0 ? 0 : count - 1);
  InsertBlankPageJob job;
  job.doc_id = doc.file.id;
  if (p < count) {
    const PageInfo& info = doc.file.info.pages[p];
    job.width = info.x1 - info.x0;
    job.height = info.y1 - info.y0;
    job.quarter_turns = static_cast<std::uint32_t>(info.rotation / 90) % 4;
  }
  const std::uint64_t at = std::min(p + 1, count);
  job.index = at;
  if (auto ready = worker_ready(app); !ready) return unexpected(ready.error());
  auto done = record_change(app, doc, worker_call_sync(*app.worker, job), "Insert Page");
  if (!done) return unexpected(done.error());
  doc.pages.first_changed = at;
  pages_select_only(pages_sel(doc), at);
  if (doc.mode == Mode::Pages)
    doc.pages.scroll_to_page = at;
  else
    doc.view.pending_jump = PageJump{at, 0.0f};
  return at;
}

Expected<Done> pages_rotate(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages, std::int32_t degrees) {
  const std::uint64_t count = doc.file.page_count();
  std::erase_if(pages, [&](std::uint64_t p) { return p >= count; });
  if (pages.empty()) return Done{};
  if (auto ready = worker_ready(app); !ready) return unexpected(ready.error());
  const auto turns = static_cast<std::int32_t>(std::floor(static_cast<double>(degrees) / 90.0));
  return record_change(app, doc, worker_call_sync(*app.worker, RotatePagesJob{std::move(pages), turns, doc.file.id}),
                       degrees < 1 ? "Rotate Left" : "Rotate Right");
}

Expected<std::string> pages_insert_files(AppShared& app, Doc& doc, std::vector<std::filesystem::path> paths,
                                         std::uint64_t gap) {
  const std::uint64_t at = std::min(gap, doc.file.page_count());
  if (paths.empty()) return std::string();
  if (auto ready = worker_ready(app); !ready) return unexpected(ready.error());
  auto reply = worker_call_sync(*app.worker, insert_pages_job(std::move(paths), at, doc.file.id));
  if (!reply) return unexpected(reply.error());
  if (auto* failed = std::get_if<InsertPagesReply::Failed>(&reply->outcome)) return unexpected(failed->message);
  const auto added = std::get<InsertPagesReply::Added>(reply->outcome);
  push_undo(doc.file, std::move(reply->before), "Insert Pages");
  worker_doc_info(*app.worker, doc.file);
  doc.pages.first_changed = at;
  select_range(doc, at, added.pages);
  doc.pages.scroll_to_page = at;
  if (!added.skipped.empty())
    return fmt::format("Couldn’t add {}: protected or not readable.", join_comma(added.skipped));
  return added.pages == 1 ? std::string("Added 1 page.") : fmt::format("Added {} pages.", added.pages);
}

}  // namespace norvane
