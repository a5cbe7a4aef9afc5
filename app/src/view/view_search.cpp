#include "view/view_search.h"

#include <algorithm>

#include "pdf/doc_file.h"
#include "pdf/worker.h"
#include "view/view_select.h"

namespace norvane {

void search_start(SearchState& state, DocFile& file, PdfWorker& worker, std::uint64_t from_page) {
  std::string q = search_trim(state.query);
  state.hits.clear();
  state.current.reset();
  state.searched_query = q;
  state.job.reset();  // stops the running search at once
  state.times = {};
  if (q.empty()) return;
  const std::uint64_t count = file.page_count();
  const std::uint64_t first = from_page < count ? from_page : 0;
  state.job = SearchJob{q, file.version, worker_search(worker, file.id, file.version, q, count, first), first, 0};
}

namespace {

// Puts a batch's matches in their places: those on pages from the first page on after
// the ones found before, those found after wrapping before the first page's. The
// current match stays on the same match.
void take_hits(SearchState& state, SearchJob& job, const std::vector<SearchHit>& found) {
  std::size_t i = 0;
  while (i < found.size()) {
    const bool wrapped = found[i].page < job.first_page;
    std::size_t j = i;
    while (j < found.size() && (found[j].page < job.first_page) == wrapped) ++j;
    const auto from = found.begin() + static_cast<std::ptrdiff_t>(i);
    const auto to = found.begin() + static_cast<std::ptrdiff_t>(j);
    if (!wrapped) {
      state.hits.insert(state.hits.end(), from, to);
    } else {
      const std::size_t at = job.before_first;
      state.hits.insert(state.hits.begin() + static_cast<std::ptrdiff_t>(at), from, to);
      job.before_first += j - i;
      if (state.current && *state.current >= at) *state.current += j - i;
    }
    i = j;
  }
}

}  // namespace

void search_poll(SearchState& state, DocFile& file, std::uint64_t current_page) {
  if (!state.job) {
    if (!state.searched_query.empty()) {
      for (const SearchHit& h : state.hits) {
        if (h.page >= file.page_count()) {
          state.hits.clear();
          break;
        }
      }
    }
    return;
  }
  for (;;) {
    std::optional<SearchBatch> batch;
    const Poll poll = state.job->run.batches.try_recv(batch);
    // Nothing yet, or a run that ended without its last batch: it stays running until
    // restarted or cleared.
    if (poll != Poll::Value || !batch) return;
    if (batch->version != file.version || state.job->job_version != file.version) {
      // The document changed while the search ran: it ends with no matches.
      state.job.reset();
      state.hits.clear();
      state.current.reset();
      return;
    }
    take_hits(state, *state.job, batch->hits);
    const auto ms = [&] {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - state.job->started).count();
    };
    if (!state.times.first_match_ms && !state.hits.empty()) state.times.first_match_ms = ms();
    if (batch->done) state.times.all_ms = ms();
    if (!state.current && !state.hits.empty()) {
      state.current = 0;
      for (std::size_t i = 0; i < state.hits.size(); ++i) {
        if (state.hits[i].page >= current_page) {
          state.current = i;
          break;
        }
      }
      state.scroll_to_current = true;
    }
    if (batch->done) {
      state.job.reset();
      return;
    }
  }
}

void search_clear(SearchState& state) {
  state.query.clear();
  state.searched_query.clear();
  state.hits.clear();
  state.current.reset();
  state.job.reset();
}

void search_step(SearchState& state, bool forward) {
  const std::size_t n = state.hits.size();
  if (n == 0) return;
  if (!state.current || *state.current >= n)
    state.current = 0;
  else
    state.current = forward ? (*state.current + 1) % n : (*state.current + n - 1) % n;
  state.scroll_to_current = true;
}

}  // namespace norvane
