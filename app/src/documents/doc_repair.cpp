#include "documents/doc_repair.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "documents/doc_tasks.h"
#include "pdf/content_guard.h"
#include "pdf/edit_bridge.h"
#include "pdf/repair.h"

namespace norvane {

namespace {

// The pages of the document's current version whose render found them unloadable.
std::vector<std::uint64_t> unloadable_now(const Doc& doc) {
  std::vector<std::uint64_t> pages;
  for (const auto& [page, version] : doc.view.unloadable_pages) {
    if (version == doc.file.version) pages.push_back(page);
  }
  return pages;
}

}  // namespace

namespace {

// Asks once per version whether the page tree loops, and takes the answer in: a walk of
// the tree's nodes, which grows with the page count, so it waits for the first drawing.
void tree_walk_poll(AppShared& app, Doc& doc, bool pages_drawn) {
  using Answer = Receiver<std::pair<std::uint64_t, bool>>;
  if (doc.repair.tree_answer) {
    auto& rx = *std::static_pointer_cast<Answer>(doc.repair.tree_answer);
    std::optional<std::pair<std::uint64_t, bool>> got;
    const Poll poll = rx.try_recv(got);
    if (poll == Poll::Empty) return;
    doc.repair.tree_answer.reset();
    if (got && got->first == doc.file.version) doc.file.info.page_tree_loops = got->second;
  }
  if (!app.worker || !pages_drawn || doc.repair.tree_version == doc.file.version || doc_busy(doc)) return;
  doc.repair.tree_version = doc.file.version;
  doc.file.info.page_tree_loops = false;
  const std::uint64_t id = doc.file.id, version = doc.file.version;
  doc.repair.tree_answer = std::make_shared<Answer>(worker_submit_async(*app.worker, [id, version](Engine& engine) {
    Expected<OpenDoc*> open = engine_doc(engine, id);
    return std::pair<std::uint64_t, bool>(version, open && engine_page_tree_loops(**open));
  }));
}

}  // namespace

void doc_repair_poll(AppShared& app, Doc& doc, bool pages_drawn) {
  tree_walk_poll(app, doc, pages_drawn);
  if (doc.repair.checked_version == doc.file.version || doc_busy(doc)) return;
  std::vector<std::uint64_t> pages = unloadable_now(doc);
  if (pages.empty() && !doc.file.info.page_tree_loops) return;
  doc.repair.checked_version = doc.file.version;
  doc.repair.offered = false;
  const std::uint64_t id = doc.file.id, version = doc.file.version;
  doc_task<bool>(
      app, doc, "Looking at the damaged pages…",
      [id, pages = std::move(pages)](Engine& engine) { return repair_check_job(engine, id, pages); },
      [version](AppShared&, Doc& doc, Expected<bool> answer) {
        if (doc.file.version == version) doc.repair.offered = answer && *answer;
      });
}

std::optional<std::string_view> doc_repair_offer_text(const Doc& doc, std::uint64_t page) {
  if (!doc.repair.offered || doc.repair.checked_version != doc.file.version) return std::nullopt;
  auto it = doc.view.unloadable_pages.find(page);
  if (it != doc.view.unloadable_pages.end() && it->second == doc.file.version) return kDamagedPageText;
  // A page tree that loops puts the wrong pages in view: the repair is offered on each.
  if (doc.file.info.page_tree_loops) return kDamagedPageTreeText;
  return std::nullopt;
}

bool doc_repair_offered(const Doc& doc, std::uint64_t page) { return doc_repair_offer_text(doc, page).has_value(); }

void doc_repair_start(AppShared& app, Doc& doc) {
  if (refuse_busy_change(doc)) return;
  doc.repair.offered = false;
  const std::uint64_t id = doc.file.id;
  const std::size_t old_count = doc.file.page_count();
  doc_task<BatchChange>(
      app, doc, "Repairing…",
      [id, old_count](Engine& engine) {
        // The core reads the file past its damage and writes it out whole; any page may
        // differ afterwards, and so may the page count.
        return apply_change_job(engine, id, nlohmann::json::array(), std::nullopt, old_count);
      },
      [](AppShared&, Doc& doc, Expected<BatchChange> answer) {
        if (!answer) {
          set_status(doc.status, std::move(answer.error()));
          return;
        }
        take_change(doc.file, "Repair", std::move(answer->change), std::nullopt);
        set_status(doc.status, std::string(kRepairedText));
      });
}

}  // namespace norvane
