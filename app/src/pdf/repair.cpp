/*
 * Has the core rewrite a document by applying an empty list of edits, and accepts the result once
 * PDFium loads it, its page tree doesn't loop and the wanted pages load. The check job takes an
 * open document down the same path, saving it first when its held bytes aren't current, and keeps
 * nothing but the outcome.
 */
#include "pdf/repair.h"

#include <string>

#include <nlohmann/json.hpp>

#include "pdf/content_guard.h"
#include "pdf/doc.h"
#include "pdf/edit_bridge.h"

namespace norvane {

Expected<std::vector<std::uint8_t>> engine_repaired_bytes(const Pdfium& pdfium, std::span<const std::uint8_t> bytes,
                                                          std::span<const std::uint64_t> pages) {
  Expected<AppliedBatch> rewritten = engine_apply_ops(pdfium, bytes, nlohmann::json::array());
  if (!rewritten) return unexpected("This PDF couldn’t be repaired: " + rewritten.error());
  // Loaded over a copy of its own, so that the content guard measures a page from the
  // loaded bytes before PDFium reads it.
  Expected<std::unique_ptr<OpenDoc>> loaded = engine_load_bytes(pdfium, rewritten->bytes, std::nullopt);
  if (!loaded) return unexpected(std::string("This PDF couldn’t be repaired: its repaired copy doesn’t load."));
  const OpenDoc& doc = **loaded;
  if (engine_page_tree_loops(doc))
    return unexpected(std::string("This PDF couldn’t be repaired: its page tree still loops."));
  const std::uint64_t count = pdfium_page_count(pdfium, doc.doc);
  // Named, because the span below doesn't own its elements: a temporary vector would be gone
  // before the loop read it.
  const std::vector<std::uint64_t> first{0};
  for (std::uint64_t index : pages.empty() ? std::span<const std::uint64_t>(first) : pages) {
    // An index at or past the count becomes a null page and fails the repair, so a rewrite that
    // lost pages is refused: with 3 pages left, index 3 fails without a load.
    PageCloser page{pdfium, index < count ? engine_load_page(doc, index) : nullptr};
    if (!page.page) return unexpected(std::string("This PDF couldn’t be repaired: its pages still can’t be drawn."));
  }
  return std::move(rewritten->bytes);
}

Expected<bool> repair_check_job(Engine& engine, std::uint64_t id, const std::vector<std::uint64_t>& pages) {
  Expected<OpenDoc*> doc = engine_doc(engine, id);
  if (!doc) return unexpected(doc.error());
  // A repair that fails is the answer false here; an error means that the document couldn't be had
  // or saved.
  if ((*doc)->bytes_current) return engine_repaired_bytes(engine.pdfium, (*doc)->bytes, pages).has_value();
  Expected<std::vector<std::uint8_t>> current = engine_save_bytes(**doc);
  if (!current) return unexpected(std::move(current.error()));
  return engine_repaired_bytes(engine.pdfium, *current, pages).has_value();
}

}  // namespace norvane
