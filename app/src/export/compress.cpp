#include "export/compress.h"

#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "base/folders.h"
#include "export/copy_names.h"
#include "export/write_copy.h"
#include "pdf/doc_calls.h"
#include "pdf/edit_bridge.h"

namespace norvane {

void compress_estimate_start(PdfWorker& worker, Doc& doc) {
  std::optional<CompressEstimate>& estimate = doc.exports.compress_estimate;
  if (estimate && estimate->source_version == doc.file.version) {
    const bool complete = estimate->compressed[0] && estimate->compressed[1] && estimate->compressed[2];
    if (estimate->pending_reply || complete) return;
  }
  estimate.reset();
  CompressEstimate fresh;
  fresh.source_version = doc.file.version;
  // The bytes are read on the PDF thread; the first measurement starts when they come.
  // Until then the file's size stands in for theirs.
  fresh.source_size = doc.file.size;
  fresh.source_reply = worker_submit_async(worker, [id = doc.file.id](Engine& engine) {
    Expected<OpenDoc*> open = engine_doc(engine, id);
    if (!open) return Expected<std::vector<std::uint8_t>>(unexpected(std::move(open.error())));
    return engine_save_bytes(**open);
  });
  fresh.next_preset = 0;
  estimate = std::move(fresh);
}

namespace {

// Takes the document's bytes in once they are read, and starts the first measurement.
void take_source(PdfWorker& worker, CompressEstimate& estimate) {
  std::optional<Expected<std::vector<std::uint8_t>>> bytes;
  if (estimate.source_reply->try_recv(bytes) == Poll::Empty) return;
  estimate.source_reply.reset();
  if (!bytes || !*bytes) {
    estimate.error_text = bytes ? std::move(bytes->error()) : std::string(kCompressFailed);
    estimate.source_bytes = std::make_shared<const std::vector<std::uint8_t>>();
    estimate.next_preset = 3;
    return;
  }
  estimate.source_size = (*bytes)->size();
  estimate.source_bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(**bytes));
  estimate.pending_reply = compress_submit(worker, estimate.source_bytes, 0);
}

}  // namespace

CompressAnswer compress_job(Engine& engine, const std::vector<std::uint8_t>& source, std::uint32_t max_ppi,
                            std::uint32_t quality) {
  nlohmann::json ops = nlohmann::json::array();
  ops.push_back({{"op", "compress"}, {"max_ppi", max_ppi}, {"quality", quality}});
  Expected<AppliedBatch> applied = engine_apply_ops(engine.pdfium, source, std::move(ops));
  if (!applied) return unexpected(std::move(applied.error()));
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(applied->bytes));
}

Receiver<CompressAnswer> compress_submit(PdfWorker& worker, SharedBytes source, std::size_t preset) {
  const CompressPreset& p = kCompressPresets.at(preset);
  auto [tx, rx] = make_channel<CompressAnswer>();
  worker_submit(*worker.shared, Job([tx = std::move(tx), source = std::move(source), max_ppi = p.max_ppi,
                                     quality = p.quality, slot = worker.repaint](Engine& engine) mutable {
    try {
      tx.send(compress_job(engine, *source, max_ppi, quality));
    } catch (...) {
      // Answered below by the closed channel, which the poll takes as failure.
    }
    tx.close();
    source.reset();
    worker_ask_repaint(*slot);
  }));
  return std::move(rx);
}

bool compress_estimate_pending(const Doc& doc) {
  return doc.exports.compress_estimate &&
         (doc.exports.compress_estimate->pending_reply || doc.exports.compress_estimate->source_reply);
}

void compress_estimate_poll(PdfWorker& worker, Doc& doc) {
  if (!compress_estimate_pending(doc)) return;
  CompressEstimate& estimate = *doc.exports.compress_estimate;
  if (estimate.source_reply) {
    take_source(worker, estimate);
    return;
  }
  std::optional<CompressAnswer> answer;
  const Poll got = estimate.pending_reply->try_recv(answer);
  if (got == Poll::Empty) return;
  estimate.pending_reply.reset();
  if (got == Poll::Closed || !*answer) {
    estimate.error_text = kCompressFailed;
    ++estimate.next_preset;
    return;
  }
  if (estimate.next_preset < 3) estimate.compressed[estimate.next_preset] = std::move(**answer);
  ++estimate.next_preset;
  if (estimate.next_preset <= 2 && !estimate.error_text)
    estimate.pending_reply = compress_submit(worker, estimate.source_bytes, estimate.next_preset);
}

void compress_wait(PdfWorker& worker, Doc& doc) {
  for (int i = 0; i < 6000; ++i) {
    compress_estimate_poll(worker, doc);
    if (!compress_estimate_pending(doc)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void compress_save_copy(AppShared& app, Doc& doc, std::size_t preset, std::optional<std::filesystem::path> target,
                        TaskDone<std::string> done) {
  const std::optional<CompressEstimate>& estimate = doc.exports.compress_estimate;
  if (!estimate || preset > 2 || !estimate->compressed[preset]) {
    if (done) done(app, doc, unexpected(std::string("The compressed copy isn’t ready yet.")));
    return;
  }
  SharedBytes result = estimate->compressed[preset];
  if (!target) {
    auto dialog = save_copy_dialog(doc.file.path, export_default_name(doc.file.name) + " (compressed).pdf");
    if (!dialog)
      return copy_outcome(app, doc, unexpected("The compressed copy couldn’t be saved: " + dialog.error()), done);
    doc.exports.file_choice =
        ExportFileChoice{ExportFileChoice::Purpose::CompressedCopy, preset, {}, std::move(*dialog)};
    if (done) done(app, doc, std::string());
    return;
  }
  copy_task(
      app, doc,
      [result = std::move(result), copy = copy_target(doc.file, *target)](Engine& engine) -> Expected<std::string> {
        Expected<std::uint64_t> written = engine_write_copy(engine, copy, *result);
        if (!written) return unexpected("The compressed copy couldn’t be saved: " + written.error());
        return fmt::format("Saved {}: {}.", file_name_text(copy.target), format_byte_size(*written));
      },
      std::move(done));
}

}  // namespace norvane
