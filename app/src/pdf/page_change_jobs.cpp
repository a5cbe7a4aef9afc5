#include "pdf/page_change_jobs.h"
#include "pdf/content_guard.h"

#include <algorithm>
#include <climits>

#include <fmt/format.h>

#include "pages_copy.h"
#include "pages_turn.h"
#include "pdf/combine.h"
#include "pdf/doc.h"
#include "pdf/draw_process.h"
#include "pdf/page_jobs.h"

namespace norvane {

namespace {

// The change protocol: the document's bytes are saved first; a change that fails puts
// them back, so the document is never left half-changed.
template <class Change>
Expected<ChangeReply> change_in_place(Engine& engine, std::uint64_t doc_id, Change&& change) {
  auto doc = engine_doc(engine, doc_id);
  if (!doc) return unexpected(doc.error());
  auto before = engine_save_bytes(**doc);
  if (!before) return unexpected(before.error());
  engine_mark_changed(**doc);
  std::optional<std::string> failed = change(**doc);
  // What was read of the pages during the change (their measure, the bytes a drawing
  // process is given) is of the document before it.
  engine_mark_changed(**doc);
  if (!failed) return ChangeReply{std::move(*before), std::nullopt};
  if (auto restored = engine_restore_bytes(engine, doc_id, *before); !restored) return unexpected(restored.error());
  return ChangeReply{std::move(*before), std::move(failed)};
}

// The page at the index, loaded; an index past the count is not tried.
FPDF_PAGE load_page(const OpenDoc& doc, std::uint64_t index) {
  const Pdfium& pdfium = *doc.pdfium;
  if (index >= pdfium_page_count(pdfium, doc.doc) || index > static_cast<std::uint64_t>(INT_MAX)) return nullptr;
  return engine_load_page(doc, index);
}

// Why a page that is there could not be loaded for a change, in a sentence.
std::string page_failure(const OpenDoc& doc, std::uint64_t index) {
  std::string reason = engine_page_fits(doc, index) ? std::string("it is damaged and can’t be read")
                                                    : std::string(engine_page_unfit_reason(doc, index));
  if (engine_page_fits(doc, index) && engine_page_unbounded(doc, index)) reason = kPageUnboundedReason;
  return fmt::format("Page {} can’t be changed: {}.", index + 1, reason);
}

// Whether page `index` is changed without being loaded: loading parses its whole
// content, which for a heavy page holds the thread (and every other document's work)
// for seconds, and which a page that doesn't fit or can't be bounded is never given.
// Asked before the change, while the document's measures are still at hand.
bool changed_unloaded(const OpenDoc& doc, std::uint64_t index) {
  return draw_process_page_heavy(doc, index) || !engine_page_fits(doc, index) || engine_page_unbounded(doc, index);
}

// Which of the pages are changed without being loaded, measured together first.
std::vector<bool> pages_changed_unloaded(const OpenDoc& doc, const std::vector<std::uint64_t>& pages) {
  const std::uint64_t count = pdfium_page_count(*doc.pdfium, doc.doc);
  std::vector<std::uint64_t> there;
  for (std::uint64_t index : pages)
    if (index < count) there.push_back(index);
  engine_measure_pages(doc, there);
  std::vector<bool> unloaded;
  for (std::uint64_t index : pages) unloaded.push_back(index < count && changed_unloaded(doc, index));
  return unloaded;
}

// Turns the pages in the document's bytes, none of them loaded, and opens the turned
// bytes in the document's place. The pages' content is as it was, so what was measured
// of them holds for the turned document too.
Expected<ChangeReply> turn_in_bytes(Engine& engine, std::uint64_t doc_id, const std::vector<std::uint64_t>& pages,
                                    std::int32_t quarter_turns) {
  auto doc = engine_doc(engine, doc_id);
  if (!doc) return unexpected(doc.error());
  const OpenDoc& open = **doc;
  auto before = engine_save_bytes(open);
  if (!before) return unexpected(before.error());
  const std::uint64_t count = pdfium_page_count(*open.pdfium, open.doc);
  for (std::uint64_t index : pages)
    if (!page_loads(*open.pdfium, open.doc, index)) return ChangeReply{std::move(*before), page_failure(open, index)};
  auto turned = core::turn_pages(*before, pages, quarter_turns);
  if (!turned) return ChangeReply{std::move(*before), std::string(kPagesNotTurned)};
  PageMeasures measures = content_guard_measures(open);
  if (auto loaded = engine_restore_bytes(engine, doc_id, turned.value()); !loaded)
    return ChangeReply{std::move(*before), std::string(kPagesNotTurned)};
  const OpenDoc& now = **engine_doc(engine, doc_id);
  // The library and PDFium must count the same pages, or the pages turned may not be
  // the ones asked for.
  if (pdfium_page_count(*now.pdfium, now.doc) != count) {
    if (auto restored = engine_restore_bytes(engine, doc_id, *before); !restored) return unexpected(restored.error());
    return ChangeReply{std::move(*before), std::string(kPagesNotTurned)};
  }
  content_guard_take_measures(now, std::move(measures));
  return ChangeReply{std::move(*before), std::nullopt};
}

}  // namespace

Expected<ChangeReply> MovePagesJob::operator()(Engine& engine) const {
  return change_in_place(engine, doc_id, [&](OpenDoc& doc) -> std::optional<std::string> {
    if (dest > static_cast<std::uint64_t>(INT_MAX) ||
        !doc.pdfium->FPDF_MovePages(doc.doc, pages.data(), static_cast<unsigned long>(pages.size()),
                                    static_cast<int>(dest)))
      return std::string(kPagesNotMoved);
    return std::nullopt;
  });
}

Expected<ChangeReply> InsertBlankPageJob::operator()(Engine& engine) const {
  return change_in_place(engine, doc_id, [&](OpenDoc& doc) -> std::optional<std::string> {
    const Pdfium& pdfium = *doc.pdfium;
    const std::uint64_t at = std::min(index, pdfium_page_count(pdfium, doc.doc));
    if (at > static_cast<std::uint64_t>(INT_MAX)) return std::string("A page can’t be added there.");
    PageCloser page{pdfium, pdfium.FPDFPage_New(doc.doc, static_cast<int>(at), width, height)};
    if (!page.page) return pdfium_error_text(pdfium, "make a page");
    if (quarter_turns % 4 != 0) pdfium.FPDFPage_SetRotation(page.page, static_cast<int>(quarter_turns % 4));
    return std::nullopt;
  });
}

Expected<ChangeReply> DeletePagesJob::operator()(Engine& engine) const {
  auto found = engine_doc(engine, doc_id);
  if (!found) return unexpected(found.error());
  const std::vector<bool> unloaded = pages_changed_unloaded(**found, pages);
  return change_in_place(engine, doc_id, [&](OpenDoc& doc) -> std::optional<std::string> {
    const Pdfium& pdfium = *doc.pdfium;
    for (std::size_t k = pages.size(); k-- > 0;) {
      const std::uint64_t index = pages[k];
      if (unloaded[k]) {
        // Deleted by its index alone; the page list read without the page's content says
        // whether it is there to delete.
        const std::uint64_t count = pdfium_page_count(pdfium, doc.doc);
        if (!page_loads(pdfium, doc.doc, index)) return page_failure(doc, index);
        pdfium.FPDFPage_Delete(doc.doc, static_cast<int>(index));
        if (pdfium_page_count(pdfium, doc.doc) + 1 != count) return page_failure(doc, index);
        continue;
      }
      // A page that doesn't load is damaged: it is refused rather than deleted unseen.
      PageCloser page{pdfium, load_page(doc, index)};
      if (!page.page) return page_failure(doc, index);
      pdfium.FPDF_ClosePage(page.page);
      page.page = nullptr;
      pdfium.FPDFPage_Delete(doc.doc, static_cast<int>(index));
    }
    return std::nullopt;
  });
}

Expected<ChangeReply> RotatePagesJob::operator()(Engine& engine) const {
  auto found = engine_doc(engine, doc_id);
  if (!found) return unexpected(found.error());
  // PDFium sets a page's turn only on the loaded page: pages that must not be loaded
  // are turned in the document's bytes, and with them the others asked for.
  const std::vector<bool> unloaded = pages_changed_unloaded(**found, pages);
  if (std::find(unloaded.begin(), unloaded.end(), true) != unloaded.end())
    return turn_in_bytes(engine, doc_id, pages, quarter_turns);
  return change_in_place(engine, doc_id, [&](OpenDoc& doc) -> std::optional<std::string> {
    const Pdfium& pdfium = *doc.pdfium;
    for (std::uint64_t index : pages) {
      PageCloser page{pdfium, load_page(doc, index)};
      if (!page.page) return page_failure(doc, index);
      const auto turned = static_cast<std::uint32_t>(pdfium.FPDFPage_GetRotation(page.page)) +
                          static_cast<std::uint32_t>(quarter_turns);
      pdfium.FPDFPage_SetRotation(page.page, static_cast<int>(turned & 3u));
    }
    return std::nullopt;
  });
}

Expected<std::vector<std::uint8_t>> ExtractPagesJob::operator()(Engine& engine) const {
  auto src = engine_doc(engine, doc_id);
  if (!src) return unexpected(src.error());
  auto bytes = engine_current_bytes(**src);
  if (!bytes) return unexpected(bytes.error());
  return pages_pdf_bytes(*bytes, pages);
}

Expected<std::vector<std::uint8_t>> pages_pdf_bytes(std::span<const std::uint8_t> source,
                                                    const std::vector<std::int32_t>& pages) {
  if (pages.empty()) return unexpected(std::string(kPagesNotCopied));
  std::vector<std::uint64_t> indices;
  for (std::int32_t p : pages) {
    if (p < 0) return unexpected(std::string(kPagesNotCopied));
    indices.push_back(static_cast<std::uint64_t>(p));
  }
  // The core copies the pages: PDFium's own import writes references between the
  // copied objects (a field's or a pop-up's parent) that still point into the source.
  auto copied = core::copy_pages(std::nullopt, source, indices, 0);
  if (!copied) return unexpected(std::string(kPagesNotCopied));
  return copied.take();
}

std::optional<std::string> parts_pdf_bytes(std::span<const std::uint8_t> source,
                                           const std::vector<std::vector<std::uint64_t>>& parts,
                                           const PartPdfBytes& each) {
  const std::string failure(kPagesNotCopied);
  auto read = core::copy_pages_parts(source, parts, [&](std::size_t k, core::Outcome<std::vector<std::uint8_t>> part) {
    if (parts[k].empty() || !part)
      each(k, unexpected(failure));
    else
      each(k, part.take());
  });
  if (!read) return failure;
  return std::nullopt;
}

Expected<PageFacts> PagesTestGeometryJob::operator()(Engine& engine) const {
  auto doc = engine_load_bytes(engine.pdfium, bytes, std::nullopt);
  if (!doc) return unexpected(doc.error());
  const Pdfium& pdfium = engine.pdfium;
  PageFacts facts;
  facts.page_count = pdfium_page_count(pdfium, (*doc)->doc);
  for (std::uint64_t i = 0; i < facts.page_count; ++i) facts.texts.push_back(page_chars_text(page_chars(**doc, i)));
  for (std::uint64_t i = 0;; ++i) {
    PageCloser page{pdfium, load_page(**doc, i)};
    if (!page.page) break;
    facts.rotations.push_back(page_geometry(pdfium, page.page).rotation);
  }
  return facts;
}

}  // namespace norvane
