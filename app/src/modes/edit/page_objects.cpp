/*
 * Lists a page's images and text runs through the PDF thread and caches the answers for one file
 * id and version. A request looks in the cache first, then either waits for the worker or leaves a
 * receiver in `asked` that a later call polls. Failed listings are cached as null, so they count
 * as answers too. Finished listings enter through one function, which also keeps the byte total
 * and evicts old pages.
 */
#include "modes/edit/page_objects.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/app_state.h"
#include "documents/doc_tasks.h"
#include "pdf/page_objects.h"

namespace norvane {

bool edit_waits(const EditDocRef& doc) { return !doc.shared || !doc.owner || doc.shared->tasks_wait; }

std::uint64_t page_objects_bytes(const PageObjectsRef& objects) {
  std::uint64_t bytes = 64;  // the entry and the listing's own fields
  if (!objects) return bytes;
  bytes += sizeof(core::PageObjects) + objects->images.capacity() * sizeof(core::ImagePlacement) +
           objects->texts.capacity() * sizeof(TextRun);
  // Short font names are taken to lie inside the TextRun already counted; only larger capacities
  // are added as separate memory.
  for (const TextRun& run : objects->texts)
    if (run.font.capacity() > sizeof(std::string)) bytes += run.font.capacity();
  return bytes;
}

PageObjectsRef page_objects_keep(PageObjectsCache& cache, std::uint64_t page, PageObjectsRef objects) {
  // The old entry's bytes come off first, or a replaced page would be counted twice.
  if (auto old = cache.pages.find(page); old != cache.pages.end()) {
    cache.bytes -= old->second.bytes;
    cache.pages.erase(old);
  }
  const std::uint64_t bytes = page_objects_bytes(objects);
  cache.pages[page] = PageObjectsCache::Listed{objects, bytes, ++cache.uses};
  cache.bytes += bytes;
  // Pages last used at or before this number may go: after 20 uses it is 4, so those used at 5 to
  // 20 stay. Up to 16 uses it is 0 and nothing can go, as uses start at 1.
  const std::uint64_t recent = cache.uses > kPageObjectsRecentAsks ? cache.uses - kPageObjectsRecentAsks : 0;
  while (cache.bytes > kPageObjectsCacheBytes) {
    auto oldest = cache.pages.end();
    for (auto it = cache.pages.begin(); it != cache.pages.end(); ++it)
      if (it->second.used <= recent && (oldest == cache.pages.end() || it->second.used < oldest->second.used))
        oldest = it;
    // When all that is left is recent, the cache stays above its bound.
    if (oldest == cache.pages.end()) break;
    cache.bytes -= oldest->second.bytes;
    cache.pages.erase(oldest);
  }
  return objects;
}

std::optional<PageObjectsRef> edit_page_objects_when_ready(EditDocRef doc, std::uint64_t page) {
  PageObjectsCache& cache = doc.edit.objects;
  const std::pair<std::uint64_t, std::uint64_t> key{doc.file.id, doc.file.version};
  // A new version gets a fresh parse, while jobs already queued keep the old one alive through
  // their own pointer. Clearing `asked` drops their receivers, so a late answer cannot be stored
  // under the new key.
  if (cache.key != key) {
    cache.key = key;
    cache.parse = std::make_shared<PageObjectsParse>();
    cache.pages.clear();
    cache.bytes = 0;
    cache.asked.clear();
  }
  if (auto it = cache.pages.find(page); it != cache.pages.end()) {
    it->second.used = ++cache.uses;
    return it->second.objects;
  }
  auto list = [id = doc.file.id, parse = cache.parse, page](Engine& engine) {
    return page_objects_list_job(engine, id, *parse, page);
  };
  if (edit_waits(doc)) {
    PageObjectsRef listed;
    try {
      listed = worker_call_sync(doc.worker, std::move(list));
    } catch (const PdfThreadStopped&) {}
    // A page that cannot be listed is not tried again on every frame.
    return page_objects_keep(cache, page, std::move(listed));
  }
  if (auto it = cache.asked.find(page); it != cache.asked.end()) {
    std::optional<PageObjectsRef> got;
    // An empty poll means still running. If the channel ended without a value, `got` stays empty
    // and null is kept as the page's listing.
    if (it->second.try_recv(got) == Poll::Empty) return std::nullopt;
    cache.asked.erase(it);
    return page_objects_keep(cache, page, got ? std::move(*got) : nullptr);
  }
  // A change still queued would make the listing of a version the window doesn't show
  // yet: it is asked once the change is in (its answer wakes the window).
  if (doc_busy(*doc.owner)) return std::nullopt;
  cache.asked.emplace(page, worker_submit_async(doc.worker, std::move(list)));
  return std::nullopt;
}

PageObjectsRef edit_page_objects(EditDocRef doc, std::uint64_t page) {
  // Null here means either still being listed or impossible to list; callers who must tell them
  // apart need the function above.
  return edit_page_objects_when_ready(doc, page).value_or(nullptr);
}

void edit_line_order(std::vector<const TextRun*>& runs) {
  // A plain < would break the ordering the sort requires if an x were NaN.
  std::stable_sort(runs.begin(), runs.end(),
                   [](const TextRun* a, const TextRun* b) { return total_order_less(a->origin[0], b->origin[0]); });
}

}  // namespace norvane
