/*
 * Lists a page's images from a separate parse of the open document's saved bytes, not from
 * PDFium's loaded page. The first listing makes the parse and leaves it in the caller's
 * PageObjectsParse, where later pages reuse it.
 */
#include "pdf/page_objects.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pdf/doc.h"

namespace norvane {

Expected<core::Document> page_objects_job(Engine& engine, std::uint64_t id) {
  Expected<OpenDoc*> doc = engine_doc(engine, id);
  if (!doc) return unexpected(doc.error());
  Expected<std::vector<std::uint8_t>> bytes = engine_save_bytes(**doc);
  if (!bytes) return unexpected(std::move(bytes.error()));
  // The parsed document keeps its own copy of what it reads; the saved bytes go here.
  core::Outcome<core::Document> parsed = core::open_document(*bytes, std::nullopt);
  if (!parsed) return unexpected(std::move(parsed.error().message));
  return parsed.take();
}

// Null means the parse failed, it holds no pdf, or this page couldn't be listed.
std::shared_ptr<const core::PageObjects> page_objects_list_job(Engine& engine, std::uint64_t id,
                                                               PageObjectsParse& parse, std::uint64_t page) {
  // A failure is kept too, so it isn't tried again for each page. Changes made to the document
  // after this parse don't show in later listings that reuse it.
  if (!parse.parsed) parse.parsed.emplace(page_objects_job(engine, id));
  if (!*parse.parsed || !(*parse.parsed)->pdf) return nullptr;
  core::Document& parsed = **parse.parsed;
  core::Outcome<core::PageObjects> listed =
      core::guarded([&] { return core::list_page_images(*parsed.pdf, static_cast<std::size_t>(page)); });
  if (!listed) return nullptr;
  return std::make_shared<const core::PageObjects>(listed.take());
}

}  // namespace norvane
