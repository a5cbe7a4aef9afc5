// One runner per edit operation: does the operation's work on the batch's
// document and answers the value that goes into the reply's "results".
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "content.h"
#include "ops.h"
#include "ops_document.h"

namespace norvane::core {

struct Batch {
  Document& document;
  const RasterizeCallback& rasterize;
  RedactionStats totals;  // of the "redact" operations
};

using OpValue = Outcome<nlohmann::json>;

OpValue run_op(Batch& batch, const op::Redact& o);
OpValue run_op(Batch& batch, const op::RemoveText& o);
OpValue run_op(Batch& batch, const op::AddText& o);
OpValue run_op(Batch& batch, const op::AddTexts& o);
OpValue run_op(Batch& batch, const op::AddRects& o);
OpValue run_op(Batch& batch, const op::AddImage& o);
OpValue run_op(Batch& batch, const op::MoveImage& o);
OpValue run_op(Batch& batch, const op::DeleteImage& o);
OpValue run_op(Batch& batch, const op::Compress& o);
OpValue run_op(Batch& batch, const op::CompleteForm& o);
OpValue run_op(Batch& batch, const op::Encrypt& o);

// Drops XObject resource entries that no content of their page or form draws
// any more, after redaction or text removal.
void prune_unused_xobjects(QPDF& pdf);
// The names that the operations draw with Do (the name bytes, without the slash).
std::set<std::string> collect_used_xobject_names(const ContentOps& operations);

// Lists the fields of the pages' widget annotations in the document's
// interactive form and asks for their appearances to be rebuilt; answers the
// number of top-level fields found. Never fails.
std::uint64_t complete_form(QPDF& pdf);

}  // namespace norvane::core
