#include "pdf/links.h"
#include "pdf/content_guard.h"
#include "pdf/kept_pages.h"
#include "pdf/page_reading.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/text.h"

namespace norvane {

namespace {

// The page that a destination names, when it is a page of this document.
std::optional<std::uint64_t> dest_page(const Pdfium& pdfium, FPDF_DOCUMENT doc, FPDF_DEST dest, int page_count) {
  if (!dest) return std::nullopt;
  const int index = pdfium.FPDFDest_GetDestPageIndex(doc, dest);
  // A destination may carry a bare page number, which PDFium hands on unchecked.
  if (index < 0 || index >= page_count) return std::nullopt;
  return static_cast<std::uint64_t>(index);
}

// Whether the link annotation has a destination of its own (rather than one reached
// through its action).
bool has_own_dest(const Pdfium& pdfium, FPDF_PAGE page, FPDF_LINK link) {
  FPDF_ANNOTATION annot = pdfium.FPDFLink_GetAnnot(page, link);
  if (!annot) return false;
  const bool has = pdfium.FPDFAnnot_HasKey(annot, "Dest") != 0;
  pdfium.FPDFPage_CloseAnnot(annot);
  return has;
}

// The web address of a URI action: its bytes without the closing NUL, valid UTF-8 and
// holding no other NUL.
std::optional<std::string> action_uri(const Pdfium& pdfium, FPDF_DOCUMENT doc, FPDF_ACTION action) {
  const unsigned long len = pdfium.FPDFAction_GetURIPath(doc, action, nullptr, 0);
  if (len == 0) return std::nullopt;
  std::string bytes(len, '\0');
  if (pdfium.FPDFAction_GetURIPath(doc, action, bytes.data(), len) != len) return std::nullopt;
  if (bytes.back() != '\0') return std::nullopt;
  bytes.pop_back();
  if (bytes.find('\0') != std::string::npos) return std::nullopt;
  if (valid_utf8(bytes) != bytes) return std::nullopt;
  return bytes;
}

std::optional<LinkTarget> link_target(const Pdfium& pdfium, FPDF_DOCUMENT doc, FPDF_PAGE page, FPDF_LINK link,
                                      int page_count) {
  FPDF_ACTION action = pdfium.FPDFLink_GetAction(link);
  const unsigned long action_type = action ? pdfium.FPDFAction_GetType(action) : 0;

  // PDFium gives the link's own destination or, failing that, its action's. A
  // destination of a GoTo into another file (remote or embedded) names a page of
  // that file, not of this one.
  FPDF_DEST dest = pdfium.FPDFLink_GetDest(doc, link);
  const bool foreign = action && (action_type == fpdf::kActionRemoteGoTo || action_type == fpdf::kActionEmbeddedGoTo);
  if (dest && (!foreign || has_own_dest(pdfium, page, link))) {
    if (auto index = dest_page(pdfium, doc, dest, page_count)) return LinkTarget{LinkTarget::Page{*index}};
  }

  if (action && action_type == fpdf::kActionUri) {
    if (auto uri = action_uri(pdfium, doc, action)) return LinkTarget{LinkTarget::Uri{*uri}};
  }
  return std::nullopt;
}

}  // namespace

std::vector<PageLink> links_of(const Pdfium& pdfium, FPDF_DOCUMENT doc, FPDF_PAGE page, int page_count) {
  std::vector<PageLink> links;
  int pos = 0;
  FPDF_LINK link = nullptr;
  while (pdfium.FPDFLink_Enumerate(page, &pos, &link)) {
    if (!link) continue;
    FS_RECTF r{};
    if (!pdfium.FPDFLink_GetAnnotRect(link, &r)) continue;
    std::optional<LinkTarget> target = link_target(pdfium, doc, page, link, page_count);
    if (!target) continue;
    LinkRect rect{std::min(r.left, r.right), std::min(r.bottom, r.top), std::max(r.left, r.right),
                  std::max(r.bottom, r.top)};
    links.push_back(PageLink{std::move(*target), rect});
  }
  return links;
}

std::vector<PageLink> page_links(Engine& engine, std::uint64_t doc_id, std::uint64_t page_index) {
  Expected<OpenDoc*> found = engine_doc(engine, doc_id);
  if (!found) return {};
  const Pdfium& pdfium = engine.pdfium;
  FPDF_DOCUMENT doc = (*found)->doc;

  const int count = pdfium.FPDF_GetPageCount(doc);
  if (count <= 0 || page_index >= static_cast<std::uint64_t>(count)) return {};
  if (page_read_in_process(**found, page_index)) {
    const std::shared_ptr<const PageReading> held = page_reading_held(**found, page_index);
    return held ? held->links : std::vector<PageLink>{};
  }
  // The page as kept for its drawings when it is, so that its content is parsed once.
  const std::shared_ptr<LoadedPage> loaded = engine_page_to_read(**found, page_index);
  if (!loaded) return {};
  return links_of(pdfium, doc, loaded->page, count);
}

Job page_links_job(Sender<PageLinksAnswer> reply, std::uint64_t doc_id, std::uint64_t page) {
  return Job([reply = std::move(reply), doc_id, page](Engine& engine) mutable {
    // A heavy page's links come once its drawing process has read them.
    auto answer = [reply = std::move(reply), doc_id, page](Engine& e,
                                                           std::shared_ptr<const PageReading> reading) mutable {
      PageLinksAnswer got;
      try {
        got.links = reading ? reading->links : page_links(e, doc_id, page);
      } catch (...) {
        got.fault = std::current_exception();
      }
      reply.send(std::move(got));
    };
    engine_when_read(engine, doc_id, page, PageReadingThen(std::move(answer)));
  });
}

std::vector<PageLink> worker_page_links(PdfWorker& worker, std::uint64_t doc_id, std::uint64_t page) {
  auto [tx, rx] = make_thread_channel<PageLinksAnswer>();
  worker_submit(*worker.shared, page_links_job(std::move(tx), doc_id, page));
  std::optional<PageLinksAnswer> answer = rx.recv();
  if (!answer) throw PdfThreadStopped();
  if (answer->fault) std::rethrow_exception(answer->fault);
  return std::move(answer->links);
}

}  // namespace norvane
