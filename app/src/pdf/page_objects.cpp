#include "pdf/page_objects.h"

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

}  // namespace norvane
