/*
 * Gathers the characters of the requested pages on the PDF thread and delivers them through a
 * channel. worker_search makes the channel, submits the job and returns the receiving end. No
 * search term is involved here, so matching is left to the receiver.
 */
#include "search.h"

namespace norvane {

SearchReply search_pages(Engine& engine, std::uint64_t doc_id, std::uint64_t version,
                         const std::vector<std::uint64_t>& pages) {
  SearchReply reply;
  reply.version = version;
  Expected<OpenDoc*> doc = engine_doc(engine, doc_id);
  // The caller still gets a reply, with its version but no pages.
  if (!doc) return reply;
  reply.pages.reserve(pages.size());
  for (std::uint64_t page : pages) reply.pages.emplace_back(page, page_chars(**doc, page));
  return reply;
}

Job search_job(Sender<SearchReply> reply, std::vector<std::uint64_t> pages, std::uint64_t doc_id,
               std::uint64_t version, std::shared_ptr<RepaintSlot> repaint) {
  return Job([reply = std::move(reply), pages = std::move(pages), doc_id, version,
              repaint = std::move(repaint)](Engine& engine) mutable {
    // Not run under a blocking call's guard: a fault must not end the PDF thread.
    try {
      reply.send(search_pages(engine, doc_id, version, pages));
    } catch (...) {
    }
    // Reached after a fault too, so the receiver sees a closed channel instead of waiting. The
    // repaint request comes last, when the outcome is already there.
    reply.close();
    if (repaint) worker_ask_repaint(*repaint);
  });
}

Receiver<SearchReply> worker_search(PdfWorker& worker, std::vector<std::uint64_t> pages,
                                    std::uint64_t doc_id, std::uint64_t version) {
  auto [tx, rx] = make_channel<SearchReply>();
  worker_submit(*worker.shared,
                search_job(std::move(tx), std::move(pages), doc_id, version, worker.repaint));
  return std::move(rx);
}

}  // namespace norvane
