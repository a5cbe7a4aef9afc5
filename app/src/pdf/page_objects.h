// The current document as the edit-operation core sees it: Edit mode lists a page's
// images and text runs from the core's parse of the document, so that what it picks
// names the same content the core's operations will change.
#pragma once

#include <cstdint>

#include "base/expected.h"
#include "ops_document.h"
#include "pdf/engine.h"

namespace norvane {

// On the PDF thread: the open document with this id, saved (without security) and
// parsed by the core, with every change PDFium holds and no file has yet. Fails with
// "The document is closed.", the save's error text, or the sentence of the core's
// error. The PDFium document is not changed.
Expected<core::Document> page_objects_job(Engine& engine, std::uint64_t id);

}  // namespace norvane
