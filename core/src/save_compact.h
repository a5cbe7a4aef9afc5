// The compact form of a saved file, made from the plain form the PDF object library
// writes fastest. The library's own compact writer lays out every object twice (once
// to count, once to write) and compresses on one thread; packing the plain file's
// objects as they stand costs one copy, and the object streams compress side by side.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include "ops.h"

namespace norvane::core {

// Rewrites `plain` into `out`. `plain` is a whole file as the library writes it with a
// classic cross-reference table and no object streams: a header, then the objects
// 1 to n of generation 0 one after the other at the places `xref` (the library's table
// of what it wrote) gives, then the table and the trailer. In the rewritten file the
// objects other than streams go into object streams of at most 100 objects each,
// compressed with Flate, and the cross-reference becomes a stream (with Flate) that
// carries the trailer's entries. The header, the object numbers, each object's text and
// each stream's data stay as written. Answers the bytes appended; nothing, having
// appended nothing, when `plain` is not of that shape (the caller then writes the file
// another way).
std::optional<std::uint64_t> pack_object_streams(std::span<const std::uint8_t> plain,
                                                 const std::map<QPDFObjGen, QPDFXRefEntry>& xref, OutputBytes& out);

}  // namespace norvane::core
