// Runners of the content edits: hand the operation's fields to the body and turn
// its answer into the reply value.
#include "edits.h"
#include "ops_run.h"

namespace norvane::core {

namespace {

using nlohmann::json;

// The doubled braces make an object of one pair, so count("added", 3) gives {"added": 3}.
json count(const char* key, std::uint64_t n) { return json::object({{key, n}}); }

}  // namespace

OpValue run_op(Batch& batch, const op::Redact& o) {
  // The options are filled by position, so their order must follow the struct's fields; the fifth
  // is the operation's keep_annotations turned round.
  const RedactOptions options{o.fill, o.rects, true, true, !o.keep_annotations, false};
  auto stats = redact_page(*batch.document.pdf, o.page, options, batch.rasterize);
  // Has to come before value(), which throws std::bad_variant_access on an error; a failed
  // redaction thus adds nothing to the batch's totals.
  if (!stats) return stats.error();
  batch.totals += stats.value();
  return redaction_stats_json(stats.value());
}

OpValue run_op(Batch& batch, const op::RemoveText& o) {
  // Text removal shares redact_page with redaction, but with no fill and other switches, and its
  // stats stay out of batch.totals.
  const RedactOptions options{std::nullopt, o.rects, false, false, false, true};
  auto stats = redact_page(*batch.document.pdf, o.page, options, batch.rasterize);
  if (!stats) return stats.error();
  return redaction_stats_json(stats.value());
}

OpValue run_op(Batch& batch, const op::AddText& o) {
  // A single text goes as a list of one, the same way as AddTexts.
  auto added = add_texts(*batch.document.pdf, {o.text});
  if (!added) return added.error();
  return count("added", added.value());
}

OpValue run_op(Batch& batch, const op::AddTexts& o) {
  auto added = add_texts(*batch.document.pdf, o.texts);
  if (!added) return added.error();
  return count("added", added.value());
}

OpValue run_op(Batch& batch, const op::AddRects& o) {
  if (auto r = add_rects(*batch.document.pdf, o.page, o.rects, o.color); !r) return r.error();
  // Success brings no count back, so this is the number of rectangles asked for, 0 for an empty
  // list.
  return count("added", o.rects.size());
}

OpValue run_op(Batch& batch, const op::AddImage& o) {
  if (auto r = add_image(*batch.document.pdf, o.page, o.matrix, o.image); !r) return r.error();
  return count("added", 1);
}

OpValue run_op(Batch& batch, const op::MoveImage& o) {
  if (auto r = move_or_delete_image(*batch.document.pdf, o.page, o.op_index, o.matrix); !r) return r.error();
  return count("moved", 1);
}

OpValue run_op(Batch& batch, const op::DeleteImage& o) {
  // The missing matrix tells the function shared with MoveImage to delete.
  if (auto r = move_or_delete_image(*batch.document.pdf, o.page, o.op_index, std::nullopt); !r) return r.error();
  return count("deleted", 1);
}

OpValue run_op(Batch& batch, const op::Compress& o) {
  auto stats = compress_images(*batch.document.pdf, o.options);
  if (!stats) return stats.error();
  // Refers into stats, which must outlive it.
  const CompressStats& s = stats.value();
  return json::object({{"images_downsampled", s.images_downsampled},
                       {"images_recompressed", s.images_recompressed},
                       {"image_bytes_before", s.image_bytes_before},
                       {"image_bytes_after", s.image_bytes_after}});
}

}  // namespace norvane::core
