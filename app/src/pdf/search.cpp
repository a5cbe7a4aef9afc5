#include "pdf/search.h"

namespace norvane {

SearchReply search_pages(Engine& engine, std::uint64_t doc_id, std::uint64_t version,
                         const std::vector<std::uint64_t>& pages) {
  SearchReply reply;
  reply.version = version;
  Expected<OpenDoc*> doc = engine_doc(engine, doc_id);
  if (!doc) return reply;
  reply.pages.reserve(pages.size());
  for (std::uint64_t page : pages) reply.pages.emplace_back(page, page_chars(**doc, page));
  return reply;
}

Receiver<SearchReply> worker_search(PdfWorker& worker, std::vector<std::uint64_t> pages, std::uint64_t doc_id,
                                    std::uint64_t version) {
  return worker_submit_async(worker, search_job(std::move(pages), doc_id, version));
}

}  // namespace norvane
