#include "pdf/search.h"

#include "pdf/content_guard.h"
#include "pdf/doc.h"
#include "pdf/engine.h"
#include "pdf/page_reading.h"

#include <map>
#include <optional>
#include <set>
#include <utility>

namespace norvane {

namespace {

// How many pages read in their process a search asks for ahead of the one it waits for.
constexpr std::uint64_t kSearchReadsAhead = 12;

struct SearchChain {
  Sender<SearchBatch> tx;
  std::shared_ptr<std::atomic<bool>> stopped;
  std::shared_ptr<WorkerShared> shared;
  std::shared_ptr<RepaintSlot> repaint;
  std::uint64_t doc_id = 0;
  std::uint64_t version = 0;
  std::vector<std::uint32_t> needle;
  std::uint64_t page_count = 0;
  std::uint64_t first_page = 0;
  std::uint64_t read = 0;
  std::uint64_t measured = 0;    // pages from the first on measured ahead as a run
  std::vector<SearchHit> found;  // not sent yet
  bool sent_any = false;
  std::chrono::steady_clock::time_point sent_at;
  // Pages read in their drawing process: the codes answered ahead of the step that reaches
  // them, the pages asked for and not in yet, and the page the run waits for.
  std::map<std::uint64_t, std::shared_ptr<const std::vector<std::uint32_t>>> ahead;
  std::set<std::uint64_t> asked;
  std::optional<std::uint64_t> waiting_for;
};

void search_step(const std::shared_ptr<SearchChain>& run, Engine& engine);

// Asks for the codes of a page read in its process; once they are in they wait in the
// run, and the step it waits for is queued when this is that page.
void ask_codes(const std::shared_ptr<SearchChain>& run, Engine& engine, std::uint64_t page) {
  run->asked.insert(page);
  engine_when_codes(engine, run->doc_id, page,
                    [run, page](Engine&, std::shared_ptr<const std::vector<std::uint32_t>> codes) {
                      run->asked.erase(page);
                      if (run->stopped->load()) return;
                      // None: the page is read on the thread now (its document changed).
                      if (codes) run->ahead[page] = std::move(codes);
                      if (run->waiting_for != page) return;
                      run->waiting_for.reset();
                      worker_submit_background(*run->shared, Job([run](Engine& en) { search_step(run, en); }));
                    });
}

// The characters' codes of a page read in its drawing process, when they are in; none
// while they are asked for: the step ends, and their answer queues the next one.
std::optional<std::vector<std::uint32_t>> heavy_page_codes(const std::shared_ptr<SearchChain>& run, Engine& engine,
                                                           const OpenDoc& doc, std::uint64_t page) {
  SearchChain& c = *run;
  if (auto it = c.ahead.find(page); it != c.ahead.end()) {
    std::shared_ptr<const std::vector<std::uint32_t>> codes = std::move(it->second);
    c.ahead.erase(it);
    return *codes;
  }
  if (std::shared_ptr<const PageReading> reading = page_reading_held(doc, page)) return page_reading_codes(*reading);
  c.waiting_for = page;
  if (!c.asked.count(page)) ask_codes(run, engine, page);
  // The next such pages among those measured are asked for too: their process reads
  // them while this thread searches the one before.
  std::uint64_t ahead = 0;
  for (std::uint64_t k = c.read + 1; k < c.measured && k < c.page_count && ahead < kSearchReadsAhead; ++k) {
    const std::uint64_t next = (c.first_page + k) % c.page_count;
    if (c.asked.count(next) || c.ahead.count(next)) {
      ++ahead;
      continue;
    }
    if (!page_read_in_process(doc, next) || page_reading_held(doc, next)) continue;
    ask_codes(run, engine, next);
    ++ahead;
  }
  // Answered at once or not, the step its answer queues goes on from it.
  return std::nullopt;
}

void search_step(const std::shared_ptr<SearchChain>& run, Engine& engine) {
  SearchChain& c = *run;
  if (c.stopped->load()) return;
  Expected<OpenDoc*> doc = engine_doc(engine, c.doc_id);
  bool asked = false;  // a heavy page's reading is asked for: its answer queues the next step
  if (!doc) {
    c.read = c.page_count;
  } else {
    const auto until = std::chrono::steady_clock::now() + kSearchStep;
    while (c.read < c.page_count && !c.stopped->load() && !asked) {
      if (c.read >= c.measured && c.read > 0) {
        // The next pages are measured together before they are loaded: what they share
        // (fonts, parents) is read once, not once a page. The first page is read at
        // once, alone: its matches come first.
        std::vector<std::uint64_t> run;
        for (std::uint64_t k = c.read; k < c.page_count && run.size() < kSearchMeasureRun; ++k)
          run.push_back((c.first_page + k) % c.page_count);
        engine_measure_pages(**doc, run);
        c.measured = c.read + run.size();
      }
      const std::uint64_t page = (c.first_page + c.read) % c.page_count;
      std::vector<std::uint32_t> codes;
      if (page_read_in_process(**doc, page)) {
        std::optional<std::vector<std::uint32_t>> heavy = heavy_page_codes(run, engine, **doc, page);
        if (!heavy) {
          asked = true;
          break;
        }
        codes = std::move(*heavy);
      } else {
        codes = page_char_codes(**doc, page);
      }
      search_find_in_codes(codes, page, c.needle, c.found);
      ++c.read;
      if (std::chrono::steady_clock::now() >= until) break;
    }
  }
  if (c.stopped->load()) return;
  const bool done = c.read >= c.page_count;
  // The first matches go at once; later ones every kSearchSendEvery, so the window
  // draws twice a second while the search goes on, not once per step.
  const auto now = std::chrono::steady_clock::now();
  if (done || (!c.found.empty() && (!c.sent_any || now - c.sent_at >= kSearchSendEvery))) {
    SearchBatch batch;
    batch.version = c.version;
    batch.hits.swap(c.found);
    batch.pages_read = c.read;
    batch.done = done;
    if (!c.tx.send(std::move(batch))) return;
    if (done) c.tx.close();
    c.sent_any = true;
    c.sent_at = now;
    worker_ask_repaint(*c.repaint);
  }
  if (!done && !asked) worker_submit_background(*c.shared, Job([run](Engine& e) { search_step(run, e); }));
  // Waiting for a page's codes, the run is not at its end: the window is not woken for it.
  if (asked) engine.step_waits = true;
}

}  // namespace

SearchRun worker_search(PdfWorker& worker, std::uint64_t doc_id, std::uint64_t version, std::string_view query,
                        std::uint64_t page_count, std::uint64_t first_page) {
  auto [tx, rx] = make_channel<SearchBatch>();
  auto run = std::make_shared<SearchChain>();
  run->tx = std::move(tx);
  run->stopped = std::make_shared<std::atomic<bool>>(false);
  run->shared = worker.shared;
  run->repaint = worker.repaint;
  run->doc_id = doc_id;
  run->version = version;
  run->needle = search_needle(query);
  run->page_count = page_count;
  run->first_page = page_count == 0 ? 0 : first_page % page_count;
  SearchRun out{std::move(rx), SearchStop(run->stopped)};
  // The first step is queued as a job: the first page's matches come before any render.
  worker_submit(*worker.shared, Job([run](Engine& e) { search_step(run, e); }));
  return out;
}

}  // namespace norvane
