#include "view/page_facts.h"

#include <algorithm>

#include <fmt/format.h>

#include "pdf/doc.h"
#include "pdf/page_reading.h"

namespace norvane {

namespace {

// One kind of fact: the cache entry when current, else the fetch queued once.
template <class T, class Read>
std::shared_ptr<const std::vector<T>> when_ready(
    PdfWorker& worker, DocFile& file,
    std::unordered_map<std::uint64_t, std::pair<std::uint64_t, std::shared_ptr<const std::vector<T>>>>& cache,
    std::map<std::uint64_t, std::pair<std::uint64_t, Receiver<std::vector<T>>>>& pending, std::uint64_t page,
    Read read) {
  auto it = cache.find(page);
  if (it != cache.end() && it->second.first == file.version) return it->second.second;
  auto p = pending.find(page);
  if (p != pending.end() && p->second.first == file.version) return nullptr;
  const std::uint64_t id = file.id;
  // The job answers once the page is read: at once for a page read on the PDF thread, when
  // its drawing process has answered for a heavy one (the thread goes on meanwhile). A
  // fault drops the answer (the channel closes empty).
  auto [tx, rx] = make_channel<std::vector<T>>();
  worker_submit(*worker.shared, Job([tx = std::move(tx), id, page, read](Engine& engine) mutable {
    engine_when_read(
        engine, id, page,
        [tx = std::move(tx), id, page, read](Engine& e, std::shared_ptr<const PageReading> reading) mutable {
          try {
            tx.send(read(e, id, page, reading.get()));
          } catch (...) {}
        });
  }));
  pending[page] = {file.version, std::move(rx)};
  return nullptr;
}

template <class T>
void take_answers(
    DocFile& file,
    std::unordered_map<std::uint64_t, std::pair<std::uint64_t, std::shared_ptr<const std::vector<T>>>>& cache,
    std::map<std::uint64_t, std::pair<std::uint64_t, Receiver<std::vector<T>>>>& pending) {
  for (auto it = pending.begin(); it != pending.end();) {
    auto& [version, reply] = it->second;
    if (version != file.version) {
      it = pending.erase(it);
      continue;
    }
    std::optional<std::vector<T>> got;
    const Poll poll = reply.try_recv(got);
    if (poll == Poll::Empty) {
      ++it;
      continue;
    }
    cache[it->first] = {version, std::make_shared<const std::vector<T>>(got ? std::move(*got) : std::vector<T>{})};
    it = pending.erase(it);
  }
}

// Drops the farthest pages (stale versions first) until the entries' lists fit the budget.
template <class T>
void trim_cache(
    std::unordered_map<std::uint64_t, std::pair<std::uint64_t, std::shared_ptr<const std::vector<T>>>>& cache,
    std::uint64_t version, std::uint64_t current_page, std::uint64_t budget) {
  auto bytes = [](const auto& entry) { return entry.second.second->size() * sizeof(T) + 64; };
  std::uint64_t total = 0;
  for (const auto& entry : cache) total += bytes(entry);
  if (total <= budget) return;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> order;  // (distance, page), farthest last
  order.reserve(cache.size());
  for (const auto& [page, entry] : cache) {
    const std::uint64_t distance = page > current_page ? page - current_page : current_page - page;
    order.emplace_back(entry.first == version ? distance : UINT64_MAX, page);
  }
  std::sort(order.begin(), order.end());
  while (total > budget && !order.empty()) {
    auto it = cache.find(order.back().second);
    total -= bytes(*it);
    cache.erase(it);
    order.pop_back();
  }
}

}  // namespace

void trim_page_facts(DocFile& file, std::uint64_t current_page, std::uint64_t budget) {
  trim_cache(file.char_cache, file.version, current_page, budget);
  trim_cache(file.link_cache, file.version, current_page, budget);
}

PageLinksRef links_when_ready(PdfWorker& worker, DocFile& file, PageFactsFetch& fetch, std::uint64_t page) {
  return when_ready(worker, file, file.link_cache, fetch.links, page,
                    [](Engine& engine, std::uint64_t id, std::uint64_t p, const PageReading* reading) {
                      return reading ? reading->links : page_links(engine, id, p);
                    });
}

PageCharsRef chars_when_ready(PdfWorker& worker, DocFile& file, PageFactsFetch& fetch, std::uint64_t page) {
  return when_ready(worker, file, file.char_cache, fetch.chars, page,
                    [](Engine& engine, std::uint64_t id, std::uint64_t p, const PageReading* reading) {
                      return reading ? reading->chars : page_chars_job(engine, id, p);
                    });
}

void page_facts_poll(DocFile& file, PageFactsFetch& fetch) {
  take_answers(file, file.link_cache, fetch.links);
  take_answers(file, file.char_cache, fetch.chars);
}

std::optional<std::string> still_drawing_text(const std::optional<WorkerBusy>& busy, std::uint64_t doc_id) {
  if (!busy || busy->doc_id != doc_id || busy->page == kNoPage || busy->running < kStillDrawingAfter)
    return std::nullopt;
  return fmt::format("Still drawing page {}…", busy->page + 1);
}

void watch_pdf_thread(PdfWorker& worker, std::uint64_t doc_id, std::optional<StatusLine>& status,
                      std::optional<double>& look_again_in) {
  // A page drawn in slices is still drawing between them, while the thread does other
  // work; a job or a slice that holds the thread counts as well.
  std::optional<WorkerBusy> busy = worker_drawing(worker);
  if (!busy || busy->doc_id != doc_id) busy = worker_busy(worker);
  if (!busy) return;
  if (auto text = still_drawing_text(busy, doc_id)) {
    set_status(status, std::move(*text));
    look_again_in = 1.0;
  } else if (busy->doc_id == doc_id) {
    look_again_in = std::chrono::duration<double>(kStillDrawingAfter - busy->running).count() + 0.05;
  }
}

}  // namespace norvane
