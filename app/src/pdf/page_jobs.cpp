#include "pdf/page_jobs.h"

#include <fmt/format.h>

#include "base/folders.h"
#include "base/text.h"
#include "pdf/doc.h"

namespace norvane {

Expected<Done> engine_restore_bytes(Engine& engine, std::uint64_t id, const std::vector<std::uint8_t>& before) {
  auto loaded = engine_load_bytes(engine.pdfium, before, std::nullopt);
  if (!loaded) return unexpected(loaded.error());
  engine.docs[id] = std::move(*loaded);
  return Done{};
}

Expected<InsertPagesReply> InsertPagesJob::operator()(Engine& engine) const {
  auto doc = engine_doc(engine, doc_id);
  if (!doc) return unexpected(doc.error());
  auto before = engine_save_bytes(**doc);
  if (!before) return unexpected(before.error());

  const Pdfium& pdfium = engine.pdfium;
  // A picture's page is made in the document; a PDF's pages come in as a new document
  // in its place.
  std::unique_ptr<OpenDoc>& dest = engine.docs.find(doc_id)->second;
  const std::uint64_t count = pdfium_page_count(pdfium, dest->doc);
  const std::uint64_t start = std::min(index, count);
  std::uint64_t at = start;
  std::vector<std::string> skipped;
  for (const auto& path : paths) {
    if (is_image_path(path)) {
      engine_mark_changed(*dest);
      if (image_to_pdf_page(pdfium, dest->doc, path, at)) {
        at += 1;
        continue;
      }
    } else if (auto added = open_pdf_file(pdfium, dest, path, at)) {
      at += *added;
      continue;
    }
    skipped.push_back(file_name_text(path));
  }

  if (at > start) {
    return InsertPagesReply{std::move(*before), InsertPagesReply::Added{at - start, std::move(skipped)}};
  }
  std::string message = fmt::format("Couldn’t add {}: protected or not readable.", join_comma(skipped));
  if (auto restored = engine_restore_bytes(engine, doc_id, *before); !restored) return unexpected(restored.error());
  return InsertPagesReply{std::move(*before), InsertPagesReply::Failed{std::move(message)}};
}

Expected<Combined> CombineJob::operator()(Engine& engine) const { return combine_into_pdf(engine.pdfium, paths); }

}  // namespace norvane
