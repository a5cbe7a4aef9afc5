// The search job: reads, on the PDF thread, the characters of every page a text
// search still lacks, and answers them all in one message.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "channel.h"
#include "doc.h"
#include "engine.h"
#include "worker.h"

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

// The job: answers search_pages on `reply` (dropped when nobody listens any more) and
// then asks the window for a repaint so the next frame picks the answer up. A fault
// while reading drops the answer; the channel then closes empty.
Job search_job(Sender<SearchReply> reply, std::vector<std::uint64_t> pages, std::uint64_t doc_id,
               std::uint64_t version, std::shared_ptr<RepaintSlot> repaint);

// Queues search_job on a new channel and returns its receiving end at once.
Receiver<SearchReply> worker_search(PdfWorker& worker, std::vector<std::uint64_t> pages,
                                    std::uint64_t doc_id, std::uint64_t version);

}  // namespace norvane
