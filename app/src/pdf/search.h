// The search run: on the PDF thread, reads the pages' characters one page after the
// other, from a first page to the end and on from the start, matches the query in each
// and sends the matches as they are found. It runs as a chain of short steps behind
// every job and render, so previews keep coming while it goes on, and it keeps no
// page's characters once that page is matched.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/channel.h"
#include "pdf/text_match.h"
#include "pdf/worker.h"

namespace norvane {

// What one step found.
struct SearchBatch {
  std::uint64_t version = 0;     // the edit version the search was started for
  std::vector<SearchHit> hits;   // page by page in reading order, each page's in order
  std::uint64_t pages_read = 0;  // pages read so far, this step's included
  bool done = false;             // every page is read (or the document is not open)
};

// Stops the run it belongs to when dropped or told to: the run ends after the page it
// is reading.
class SearchStop {
 public:
  SearchStop() = default;
  explicit SearchStop(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
  SearchStop(SearchStop&&) noexcept = default;
  SearchStop& operator=(SearchStop&& o) noexcept {
    if (this != &o) {
      stop();
      flag_ = std::move(o.flag_);
    }
    return *this;
  }
  SearchStop(const SearchStop&) = delete;
  SearchStop& operator=(const SearchStop&) = delete;
  ~SearchStop() { stop(); }
  void stop() {
    if (flag_) flag_->store(true);
    flag_.reset();
  }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

struct SearchRun {
  Receiver<SearchBatch> batches;  // the first matches at once, then batches every kSearchSendEvery, and the last
  SearchStop stop;
};

// How long one step reads pages before it lets renders and jobs run.
inline constexpr std::chrono::milliseconds kSearchStep{15};
// Pages measured together ahead of their reading (engine_measure_pages).
inline constexpr std::size_t kSearchMeasureRun = 32;
// How often matches found after the first ones are sent on: each batch wakes the window,
// which draws for it, and a software renderer spends on a frame about what the search
// spends on a hundred pages. The count still climbs twice a second.
inline constexpr std::chrono::milliseconds kSearchSendEvery{500};

// Starts searching the open document with this id (`page_count` pages, read from
// `first_page` on, wrapping) for the query. Each batch is followed by a repaint request.
SearchRun worker_search(PdfWorker& worker, std::uint64_t doc_id, std::uint64_t version, std::string_view query,
                        std::uint64_t page_count, std::uint64_t first_page);

}  // namespace norvane
