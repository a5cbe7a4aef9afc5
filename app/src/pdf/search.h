// The search job: reads, on the PDF thread, the characters of every page a text
// search still lacks, and answers them all in one message.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/channel.h"
#include "pdf/doc.h"
#include "pdf/engine.h"
#include "pdf/worker.h"

namespace norvane {

struct SearchReply {
  std::uint64_t version = 0;  // the edit version the search was started for
  // One entry per requested page, in the order asked: the page index and its characters.
  std::vector<std::pair<std::uint64_t, std::vector<PageChar>>> pages;
};

// The characters of the pages of the open document with this id. A document that is
// not open gives no pages at all; a page without readable text an empty list.
SearchReply search_pages(Engine& engine, std::uint64_t doc_id, std::uint64_t version,
                         const std::vector<std::uint64_t>& pages);

// The job, queued with worker_submit_async: its answer goes to the channel (and is
// dropped when nobody listens any more), and then the window is asked for a repaint
// so the next frame picks the answer up. A fault while reading drops the answer; the
// channel then closes empty.
inline auto search_job(std::vector<std::uint64_t> pages, std::uint64_t doc_id, std::uint64_t version) {
  return [pages = std::move(pages), doc_id, version](Engine& engine) {
    return search_pages(engine, doc_id, version, pages);
  };
}

// Queues search_job and returns the receiving end of its answer at once.
Receiver<SearchReply> worker_search(PdfWorker& worker, std::vector<std::uint64_t> pages, std::uint64_t doc_id,
                                    std::uint64_t version);

}  // namespace norvane
