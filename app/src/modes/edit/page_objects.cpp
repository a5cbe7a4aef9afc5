#include "modes/edit/page_objects.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "pdf/page_objects.h"

namespace norvane {

PageObjectsRef edit_page_objects(EditDocRef doc, std::uint64_t page) {
  PageObjectsCache& cache = doc.edit.objects;
  const std::pair<std::uint64_t, std::uint64_t> key{doc.file.id, doc.file.version};
  if (cache.key != key) {
    cache.pages.clear();
    cache.parsed.reset();
    const std::uint64_t id = doc.file.id;
    Expected<core::Document> parsed =
        worker_call_sync(doc.worker, [id](Engine& engine) { return page_objects_job(engine, id); });
    cache.key = key;
    // A document the core can't read has no objects on any page; nothing is said.
    if (parsed) cache.parsed = std::make_shared<const core::Document>(std::move(*parsed));
  } else if (auto it = cache.pages.find(page); it != cache.pages.end()) {
    return it->second;
  }
  if (!cache.parsed || !cache.parsed->pdf) return nullptr;
  core::Outcome<core::PageObjects> listed =
      core::guarded([&] { return core::list_page_images(*cache.parsed->pdf, static_cast<std::size_t>(page)); });
  // A page that cannot be listed (its content too large to read, say) is not tried
  // again on every frame.
  if (!listed) return cache.pages[page] = nullptr;
  auto objects = std::make_shared<const core::PageObjects>(listed.take());
  cache.pages[page] = objects;
  return objects;
}

void edit_line_order(std::vector<const TextRun*>& runs) {
  std::stable_sort(runs.begin(), runs.end(),
                   [](const TextRun* a, const TextRun* b) { return total_order_less(a->origin[0], b->origin[0]); });
}

}  // namespace norvane
