// Mending damaged files on the PDF thread: the core's library reads past damage that
// PDFium stops at (a cross-reference table that points beside its objects, a file
// whose start is broken, a page tree that loops) and writes the document out whole. A
// repair is offered only when PDFium then loads what it could not, from a tree that
// no longer loops.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/expected.h"
#include "pdf/engine.h"

namespace norvane {

// The bytes written anew by the core with no change, when PDFium loads them, their page
// tree does not loop, and every page of `pages` (page 1 when the list is empty) loads
// in them. Fails with a sentence
// for the person ("This PDF couldn’t be repaired: …").
Expected<std::vector<std::uint8_t>> engine_repaired_bytes(const Pdfium& pdfium, std::span<const std::uint8_t> bytes,
                                                          std::span<const std::uint64_t> pages);

// On the PDF thread: whether the open document, repaired, has these pages load (the
// repaired bytes are not kept). A closed document answers its error.
Expected<bool> repair_check_job(Engine& engine, std::uint64_t id, const std::vector<std::uint64_t>& pages);

}  // namespace norvane
