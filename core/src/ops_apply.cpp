#include "ops_run.h"

namespace norvane::core {

using nlohmann::json;

RedactionStats& RedactionStats::operator+=(const RedactionStats& o) {
  glyphs_removed += o.glyphs_removed;
  runs_removed_whole += o.runs_removed_whole;
  images_changed += o.images_changed;
  images_removed += o.images_removed;
  paths_removed += o.paths_removed;
  annotations_removed += o.annotations_removed;
  return *this;
}

json redaction_stats_json(const RedactionStats& s) {
  return json::object({{"glyphs_removed", s.glyphs_removed},
                       {"runs_removed_whole", s.runs_removed_whole},
                       {"images_changed", s.images_changed},
                       {"images_removed", s.images_removed},
                       {"paths_removed", s.paths_removed},
                       {"annotations_removed", s.annotations_removed}});
}

OpValue run_op(Batch& batch, const op::Encrypt& o) {
  if (auto r = encrypt_document(batch.document, o.user_password, o.owner_password); !r) return r.error();
  return json::object({{"encrypted", true}});
}

namespace {

// A request without operations writes the file anew as it reads: the repair of a damaged
// file, which builds a page tree that can't be walked anew.
DamagedPageTree page_tree_for(const EditRequest& request) {
  return request.ops.empty() ? DamagedPageTree::Rebuild : DamagedPageTree::Refuse;
}

// Runs the operations in order on the opened document and writes it into `out`; the reply.
Outcome<json> run_and_save(Document& document, const EditRequest& request, const RasterizeCallback& rasterize,
                           OutputBytes& out, const WhileReadingBack& meanwhile = {}) {
  // A compress measured for its size alone writes stand-ins for its images: such a file
  // is only ever counted, never kept.
  for (const Op& op : request.ops) {
    const auto* compress = std::get_if<op::Compress>(&op);
    if (compress && compress->options.sizes_only && out.keeps())
      return core_error("options", "A compress measured for its size alone can’t be saved.");
  }
  Batch batch{document, rasterize, {}};
  json results = json::array();
  bool removes_content = false;
  for (const Op& op : request.ops) {
    removes_content |= std::holds_alternative<op::Redact>(op) || std::holds_alternative<op::RemoveText>(op);
    auto value = std::visit([&](const auto& o) { return run_op(batch, o); }, op);
    if (!value) return value.error();
    results.push_back(value.take());
  }
  // Encryption is applied only when the file is written, so the content can be
  // pruned whether or not the batch encrypts: what a redaction removed never
  // stays behind in an encrypted file.
  if (removes_content) prune_unused_xobjects(*batch.document.pdf);

  auto size = save_document_to(batch.document, out, meanwhile);
  if (!size) return size.error();
  return json::object(
      {{"redacted", redaction_stats_json(batch.totals)}, {"results", std::move(results)}, {"size", size.value()}});
}

}  // namespace

Outcome<AppliedOps> apply_ops(std::span<const std::uint8_t> pdf_bytes, EditRequest request,
                              const RasterizeCallback& rasterize) {
  try {
    VectorOutput out(pdf_bytes.size());
    auto reply = apply_ops_to(pdf_bytes, std::move(request), rasterize, out, {});
    if (!reply) return reply.error();
    return AppliedOps{std::move(out.bytes), reply.take()};
  } catch (...) {
    return map_current_exception();
  }
}

Outcome<json> apply_ops_to(std::FILE* pdf_file, EditRequest request, const RasterizeCallback& rasterize,
                           OutputBytes& out) {
  try {
    auto opened = open_file(pdf_file, request.password, page_tree_for(request));
    if (!opened) return opened.error();
    return run_and_save(opened.value(), request, rasterize, out);
  } catch (...) {
    return map_current_exception();
  }
}

Outcome<json> apply_ops_to(std::span<const std::uint8_t> pdf_bytes, EditRequest request,
                           const RasterizeCallback& rasterize, OutputBytes& out, const WhileReadingBack& meanwhile,
                           const LetGo& let_go) {
  try {
    auto opened = open_borrowed(pdf_bytes, request.password, page_tree_for(request));
    if (!opened) return opened.error();
    Outcome<json> reply = run_and_save(opened.value(), request, rasterize, out, meanwhile);
    if (let_go) let_go(std::make_shared<Document>(std::move(opened.value())));
    return reply;
  } catch (...) {
    return map_current_exception();
  }
}

}  // namespace norvane::core
