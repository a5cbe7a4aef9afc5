// A page's links, read on the PDF thread for the page view: where each link sits and
// whether it leads to a page of the same document or to a web address.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "pdf/engine.h"
#include "pdf/worker.h"

namespace norvane {

// Where a link leads.
struct LinkTarget {
  // A page of the same document, 0-based.
  struct Page {
    std::uint64_t index = 0;
    bool operator==(const Page&) const = default;
  };
  // A web address: the bytes of the link's URI action, valid UTF-8.
  struct Uri {
    std::string uri;
    bool operator==(const Uri&) const = default;
  };
  std::variant<Page, Uri> value;

  bool operator==(const LinkTarget&) const = default;
};

// A link's rectangle in PDF points, in the page's own space (not turned by its
// rotation, y growing upward), with x0 <= x1 and y0 <= y1.
struct LinkRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const LinkRect&) const = default;
};

struct PageLink {
  LinkTarget target;
  LinkRect rect;
  bool operator==(const PageLink&) const = default;
};

// The links of the page in annotation order; empty when the document is not open or
// the page does not exist. Links that lead nowhere readable are left out.
// A page read in its document's drawing process (pdf/page_reading.h) gives the reading
// the document holds, and nothing while it has none.
std::vector<PageLink> page_links(Engine& engine, std::uint64_t doc_id, std::uint64_t page);
// The links of a loaded page of `doc` (`page_count` pages), as page_links gives them.
std::vector<PageLink> links_of(const Pdfium& pdfium, FPDF_DOCUMENT doc, FPDF_PAGE page, int page_count);

// The answer of page_links_job: the list, or the fault that stopped the job.
struct PageLinksAnswer {
  std::vector<PageLink> links;
  std::exception_ptr fault;
};

// The job that reads one page's links and sends exactly one answer.
Job page_links_job(Sender<PageLinksAnswer> reply, std::uint64_t doc_id, std::uint64_t page);

// Queues page_links_job and waits for it; a fault inside the job is raised again here.
std::vector<PageLink> worker_page_links(PdfWorker& worker, std::uint64_t doc_id, std::uint64_t page);

}  // namespace norvane
