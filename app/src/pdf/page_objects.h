// The current document as the edit-operation core sees it: Edit mode lists a page's
// images and text runs from the core's parse of the document, so that what it picks
// names the same content the core's operations will change.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/expected.h"
#include "images_placements.h"
#include "ops_document.h"
#include "pdf/engine.h"

namespace norvane {

// On the PDF thread: the open document with this id, saved (without security) and
// parsed by the core, with every change PDFium holds and no file has yet. Fails with
// "The document is closed.", the save's error text, or the sentence of the core's
// error. The PDFium document is not changed.
Expected<core::Document> page_objects_job(Engine& engine, std::uint64_t id);

// One version of a document as the core parsed it, for the listings of its pages: made
// by the first listing and kept for the next ones. Only the PDF thread reads or changes
// it; the window holds it between listings.
struct PageObjectsParse {
  std::optional<Expected<core::Document>> parsed;
};

// On the PDF thread: the images and text runs of page `page` of the open document with
// this id, as the core lists them from `parse` (parsed here first when it is not yet).
// Null when the core can't read the document or can't list the page (its content too
// large to read, say).
std::shared_ptr<const core::PageObjects> page_objects_list_job(Engine& engine, std::uint64_t id,
                                                               PageObjectsParse& parse, std::uint64_t page);

}  // namespace norvane
